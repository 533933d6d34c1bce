#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

// Which message files of the outbox their writers are done with. A file renamed into the outbox is whole at
// once; a file written in place is looked at a moment after its last writer closed it; a file that arrives
// unannounced (found at start, or changed over a network share, where no events come) once it has stood
// unchanged for a second. Whoever looks at a file still checks that nobody holds it open for writing and
// that it is whole; this only says when it is worth looking.
namespace vornik::tools {

using Clock = std::chrono::steady_clock;

class OutboxWatch {
public:
    explicit OutboxWatch(std::filesystem::path outbox) : outbox_(std::move(outbox)) {}
    ~OutboxWatch();
    OutboxWatch(const OutboxWatch&) = delete;
    OutboxWatch& operator=(const OutboxWatch&) = delete;

    // Starts (or, for an outbox that was made anew, restarts) watching; false with the reason when the
    // system refuses.
    bool Watch(std::string& problem);
    // What to poll for events.
    int Descriptor() const { return fd_; }
    void ReadEvents(Clock::time_point now);
    // Looks at every message name in the outbox: new ones, and those that changed without a word.
    void Rescan(Clock::time_point now);

    // The names worth looking at now, oldest first.
    std::vector<std::string> Ready(Clock::time_point now);
    // The earliest moment a known file becomes worth looking at.
    Clock::time_point NextReady() const;

    // The look found the file not done yet: look again once it has settled anew.
    void NotYet(const std::string& name, Clock::time_point now);
    // A file that cannot be dealt with now (it could not be set aside or removed): left alone for a minute,
    // or until it changes.
    void Hold(const std::string& name, Clock::time_point now);
    // True when no message file is known to wait.
    bool Empty() const { return files_.empty(); }
    // The file has left the outbox.
    void Forget(const std::string& name) { files_.erase(name); }

    // True once the outbox itself was removed or moved away since the last Watch.
    bool OutboxLost() const { return outboxLost_; }

private:
    struct File {
        Clock::time_point readyAt;
        // When the file became known, among the others: what tells apart files written within one tick of
        // the file system's clock.
        std::uint64_t arrival = 0;
        // Written to since its last close: its writer is not done, whatever the content looks like.
        bool writing = false;
        bool statted = false;
        struct stat seen {};
    };
    // The file's entry, made on first notice; every event sets when it is worth a look.
    File& Known(const std::string& name);
    static bool SameVersion(const struct stat& a, const struct stat& b);

    std::filesystem::path outbox_;
    int fd_ = -1;
    bool outboxLost_ = false;
    std::map<std::string, File> files_;
    std::uint64_t arrivals_ = 0;
};

}  // namespace vornik::tools
