#pragma once

#include "message_file.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The stand-in's two ways out for a message file other than the journal: a program that delivers it, and
// the folder "failed" where a file that cannot be delivered is set aside with its reason.
namespace vornik::tools {

// What became of one run of the delivery program.
enum class RunResult {
    Delivered,
    // The message itself cannot go this way (its arguments are too long for the system): set it aside.
    MessageRefused,
    // The program or the system failed: the server as a whole cannot deliver now.
    Failed,
};

class DeliveryProgram {
public:
    // `command` is PROGRAM followed by its argument templates.
    explicit DeliveryProgram(std::vector<std::string> command);

    // Whether PROGRAM can be found and run at all; the reason when not.
    bool Runnable(std::string& problem) const;

    // Runs PROGRAM for one message: standard input from /dev/null, a UTF-8 locale when the stand-in's own is
    // not, at most `limit` long.
    RunResult Run(const Message& message, std::string& problem,
                  std::chrono::seconds limit = std::chrono::seconds(60)) const;

    const std::string& Name() const { return command_.front(); }

private:
    std::vector<std::string> command_;
    bool giveUtf8Locale_;
};

// The folder "failed" beside the outbox.
class FailedFolder {
public:
    explicit FailedFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Moves the outbox entry `entry` (a file, or a link, FIFO or folder that is never opened) into the folder,
    // with "<name>.reason" saying why. `bytes` are the file's content when it was read, for a copy where a
    // move between file systems is impossible. Gives where it went, or nothing (with the reason in
    // `problem`) when it could not be set aside.
    std::optional<std::filesystem::path> SetAside(const std::filesystem::path& entry, const std::string& why,
                                                  const std::string* bytes, std::string& problem) const;

    const std::filesystem::path& Path() const { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace vornik::tools
