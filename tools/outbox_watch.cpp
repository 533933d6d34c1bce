#include "outbox_watch.h"

#include "message_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace vornik::tools {

namespace {

using namespace std::chrono_literals;

// A file written in place is looked at this long after its writer closed it, so that a writer who closes
// and opens again at once (a network share's server creates, closes and reopens) is seen writing again.
constexpr Clock::duration kAfterClose = 200ms;
// A file that changes without events, or whose writer may still be at it, is looked at after standing still
// this long.
constexpr Clock::duration kStandingStill = 1s;
// A writer that neither writes nor closes for this long is taken to be gone without a word; the content must
// still be whole.
constexpr Clock::duration kStuckWriter = 5min;
// A file that could not be dealt with is tried again after this long, when it does not change before.
constexpr Clock::duration kHeld = 60s;

Clock::duration WrittenAgo(const struct stat& st) {
    const auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return std::chrono::duration_cast<Clock::duration>(std::chrono::system_clock::now() - written);
}

}  // namespace

OutboxWatch::~OutboxWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool OutboxWatch::Watch(std::string& problem) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const std::uint32_t events = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                 IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
    if (fd_ < 0 || ::inotify_add_watch(fd_, outbox_.c_str(), events) < 0) {
        problem = "cannot watch " + outbox_.string() + ": " + std::strerror(errno);
        return false;
    }
    outboxLost_ = false;
    // Whatever was known of the old folder's files says nothing about the new one's.
    files_.clear();
    return true;
}

OutboxWatch::File& OutboxWatch::Known(const std::string& name) {
    auto [it, added] = files_.try_emplace(name);
    if (added) it->second.arrival = arrivals_++;
    return it->second;
}

bool OutboxWatch::SameVersion(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size && a.st_nlink == b.st_nlink &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

void OutboxWatch::ReadEvents(Clock::time_point now) {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) return;
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) outboxLost_ = true;
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost, closes among them: every file has to prove again that it stands still.
                for (auto& [name, file] : files_) {
                    file.writing = false;
                    file.readyAt = now + kStandingStill;
                }
            }
            if (event->len == 0) continue;
            const std::string name = event->name;
            if (!IsMessageFileName(name)) continue;
            if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                files_.erase(name);
            } else if (event->mask & IN_MOVED_TO) {
                // Renamed in: written whole elsewhere first.
                File& file = Known(name);
                file.readyAt = now;
                file.writing = false;
                file.statted = false;
            } else if (event->mask & IN_CLOSE_WRITE) {
                File& file = Known(name);
                file.readyAt = now + kAfterClose;
                file.writing = false;
            } else if (event->mask & IN_MODIFY) {
                // Written to: its writer is done only when it closes it (or dies, which closes it too).
                File& file = Known(name);
                file.readyAt = now + kStuckWriter;
                file.writing = true;
                file.statted = false;
            } else if (event->mask & (IN_CREATE | IN_ATTRIB)) {
                // Created empty, or linked in whole: worth a look once it has stood still.
                File& file = Known(name);
                if (!file.writing) file.readyAt = now + kStandingStill;
                file.statted = false;
            }
        }
    }
}

void OutboxWatch::Rescan(Clock::time_point now) {
    DIR* dir = ::opendir(outbox_.c_str());
    if (dir == nullptr) return;
    std::map<std::string, File> present;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsMessageFileName(name)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        auto known = files_.find(name);
        File file = known != files_.end() ? known->second : File{now + kStandingStill, arrivals_++};
        // Found without notice, but last written a while ago (a backlog waiting for the server): it has stood
        // still long enough already.
        if (known == files_.end() && WrittenAgo(st) >= kStandingStill) file.readyAt = now;
        if (file.statted && !SameVersion(file.seen, st)) {
            // Changed without a word (a network share's client, a lost event): it has to stand still again.
            file.readyAt = file.writing ? std::max(file.readyAt, now + kStandingStill) : now + kStandingStill;
        }
        file.seen = st;
        file.statted = true;
        present.emplace(name, file);
    }
    ::closedir(dir);
    files_ = std::move(present);
}

std::vector<std::string> OutboxWatch::Ready(Clock::time_point now) {
    std::vector<std::tuple<long long, long, std::uint64_t, std::string>> ready;
    for (auto& [name, file] : files_) {
        if (file.readyAt > now) continue;
        if (!file.statted) {
            if (::fstatat(AT_FDCWD, (outbox_ / name).c_str(), &file.seen, AT_SYMLINK_NOFOLLOW) != 0) continue;
            file.statted = true;
        }
        ready.emplace_back(file.seen.st_mtim.tv_sec, file.seen.st_mtim.tv_nsec, file.arrival, name);
    }
    std::sort(ready.begin(), ready.end());
    std::vector<std::string> names;
    names.reserve(ready.size());
    for (auto& entry : ready) names.push_back(std::move(std::get<3>(entry)));
    return names;
}

Clock::time_point OutboxWatch::NextReady() const {
    auto next = Clock::time_point::max();
    for (const auto& [name, file] : files_) next = std::min(next, file.readyAt);
    return next;
}

void OutboxWatch::NotYet(const std::string& name, Clock::time_point now) {
    auto it = files_.find(name);
    if (it != files_.end()) it->second.readyAt = now + kStandingStill;
}

void OutboxWatch::Hold(const std::string& name, Clock::time_point now) {
    auto it = files_.find(name);
    if (it != files_.end()) it->second.readyAt = now + kHeld;
}

}  // namespace vornik::tools
