#pragma once

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

// The stand-in's journal: one JSON line per delivered message, appended in batches that reach the disk
// before the batch's files leave the outbox. What it holds at start tells which files were delivered by a
// run that died before it could remove them.
namespace vornik::tools {

class Journal {
public:
    explicit Journal(std::filesystem::path path) : path_(std::move(path)) {}

    // Cuts a last line that a crash left without its end, and learns the identities of the latest records.
    // False, with the reason, when the journal cannot be read or repaired.
    bool Open(std::string& problem);

    // True when the file of this identity key was delivered already.
    bool Holds(const std::string& key) const { return known_.count(key) > 0; }
    // Delivered, but still in the outbox: never to be delivered again.
    void Remember(const std::string& key) { known_.insert(key); }

    // Appends the lines (without their line ends) and makes them durable with one fsync. On failure the
    // journal is cut back to where it was, so that a retry writes no line twice and none half.
    bool Append(const std::vector<std::string>& lines, std::string& problem);

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::unordered_set<std::string> known_;
};

}  // namespace vornik::tools
