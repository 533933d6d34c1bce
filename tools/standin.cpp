// vornik-standin: a small SMS server of our own that keeps the outbox contract of the real one, so that the
// whole road of a message runs on one machine. See --help.
#include "message_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

namespace tools = vornik::tools;

constexpr const char* kHelp = R"(Usage: vornik-standin OUTBOX_DIR [--journal FILE] [--exec PROGRAM ARG...]

A stand-in for the SMS server: it serves the outbox directory that VornikSender writes its message files to.

  - At start it creates the marker "outbox.$$$" in OUTBOX_DIR, which tells the client that a server is
    running; it refuses to start when another stand-in already serves that outbox. At a clean stop (Ctrl-C,
    SIGTERM) it removes the marker.
  - It takes every message file (a name ending in ".txt") once the client has finished writing it: when the
    file is closed after writing, or, for files found at start-up or by its rescan every second, once they
    have not changed for a second. A message file holds the phone number on its first line and the text on
    the lines after it, in Windows-1250 with CR LF line ends.
  - A file it cannot use (no line end after the number, no number, no text) is moved into the folder
    "failed" beside OUTBOX_DIR, with a file "<name>.reason" holding one line that says why.
  - Delivery: by default it appends one JSON line per message to the journal (UTF-8: "time", "file",
    "number", "text" with its line breaks as \n), by default "journal.jsonl" beside OUTBOX_DIR, and only
    then removes the message file.
    With --exec it instead runs PROGRAM once per message with the ARGs given (all the rest of the command
    line), where "{number}" and "{text}" are replaced by the number and the text (UTF-8, line breaks as LF),
    each argument staying one argument; no shell is involved. An exit status other than 0, or a run of more
    than 60 seconds, is a failed delivery.
  - When a delivery fails it creates "errorlog.$$$" in OUTBOX_DIR holding the reason (the client then sees
    the server as not ready), keeps the message file, and retries with a growing pause (1 s, 2 s, 4 s ...
    up to 60 s); once a delivery works again it removes "errorlog.$$$".
  - Each delivery prints one line.

Example, handing the messages to Gammu's SMS daemon:
  vornik-standin /srv/outbox --exec gammu-smsd-inject -c /etc/gammu-smsdrc TEXT {number} -unicode -text {text}
)";

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

std::string LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return text;
}

std::string ReadWhole(const fs::path& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ok = static_cast<bool>(in) || in.eof();
    return bytes.str();
}

// True when some process holds the file open for writing: a read lease is refused then. Where leases are
// not to be had (another owner without the right, a network file system), the file's standing still for a
// second is all there is to go by.
bool OpenForWriting(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool writing = ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0 && errno == EAGAIN;
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return writing;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

class StandIn {
public:
    StandIn(fs::path outbox, fs::path journal, std::vector<std::string> exec)
        : outbox_(std::move(outbox)), journal_(std::move(journal)), exec_(std::move(exec)) {}

    int Run();

private:
    bool TakeOutbox();
    void ReleaseOutbox();
    void ReadEvents();
    void Rescan();
    void Queue(const std::string& name);
    void ProcessQueue();
    // True when the file is gone from the outbox (delivered or moved aside); false to try again later.
    bool Process(const std::string& name);
    bool Deliver(const std::string& name, const tools::Message& message, std::string& problem);
    bool AppendToJournal(const std::string& name, const tools::Message& message, std::string& problem);
    bool RunProgram(const tools::Message& message, std::string& problem);
    bool MoveAside(const std::string& name, const std::string& bytes, const std::string& why);
    bool RemoveDelivered(const std::string& name);
    void EnterError(const std::string& reason);
    void LeaveError();

    fs::path outbox_;
    fs::path journal_;
    std::vector<std::string> exec_;
    int lockFd_ = -1;
    int inotifyFd_ = -1;
    std::deque<std::string> queue_;
    std::set<std::string> queued_;
    struct Seen {
        std::uintmax_t size;
        fs::file_time_type written;
        Clock::time_point since;
    };
    std::map<std::string, Seen> seen_;
    // Created or written to since start, and not closed after writing yet: never read.
    std::set<std::string> writing_;
    // Delivered, but not yet removed from the outbox: never delivered again.
    std::set<std::string> delivered_;
    bool inError_ = false;
    Clock::duration retryPause_ = 1s;
    Clock::time_point retryAt_{};
};

bool StandIn::TakeOutbox() {
    const fs::path marker = outbox_ / "outbox.$$$";
    for (;;) {
        lockFd_ = ::open(marker.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lockFd_ < 0) {
            std::fprintf(stderr, "vornik-standin: cannot create %s: %s\n", marker.c_str(), std::strerror(errno));
            return false;
        }
        // The marker is also the lock: a second stand-in on the same outbox cannot take it.
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
            std::fprintf(stderr, "vornik-standin: another stand-in already serves %s; not starting.\n",
                         outbox_.c_str());
            ::close(lockFd_);
            lockFd_ = -1;
            return false;
        }
        // A stand-in that was stopping may have removed the marker we opened: the lock then holds a file
        // that no longer stands in the outbox. Take the marker that does.
        struct stat locked {};
        struct stat standing {};
        if (::fstat(lockFd_, &locked) == 0 && ::stat(marker.c_str(), &standing) == 0 && locked.st_ino == standing.st_ino &&
            locked.st_dev == standing.st_dev) {
            break;
        }
        ::close(lockFd_);
    }
    // An error marker left by an earlier run that did not stop cleanly is ours, and stale.
    std::error_code ec;
    fs::remove(outbox_ / "errorlog.$$$", ec);
    return true;
}

void StandIn::ReleaseOutbox() {
    std::error_code ec;
    fs::remove(outbox_ / "errorlog.$$$", ec);
    fs::remove(outbox_ / "outbox.$$$", ec);
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
}

void StandIn::Queue(const std::string& name) {
    if (queued_.insert(name).second) queue_.push_back(name);
}

void StandIn::ReadEvents() {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        ssize_t n = ::read(inotifyFd_, buffer, sizeof buffer);
        if (n <= 0) return;
        for (char* at = buffer; at < buffer + n;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            // Events were lost: who is still writing is unknown, and the rescan's checks decide.
            if (event->mask & IN_Q_OVERFLOW) writing_.clear();
            if (event->len > 0) {
                std::string name = event->name;
                if (tools::IsMessageFileName(name)) {
                    if (event->mask & (IN_CREATE | IN_MODIFY)) {
                        writing_.insert(name);
                    } else {
                        writing_.erase(name);
                        Queue(name);
                    }
                }
            }
            at += sizeof(inotify_event) + event->len;
        }
    }
}

void StandIn::Rescan() {
    std::error_code ec;
    std::vector<std::pair<fs::file_time_type, std::string>> stable;
    std::set<std::string> present;
    const auto now = Clock::now();
    for (const auto& entry : fs::directory_iterator(outbox_, ec)) {
        std::error_code entryError;
        if (!entry.is_regular_file(entryError)) continue;
        const std::string name = entry.path().filename().string();
        if (!tools::IsMessageFileName(name) || queued_.count(name) || writing_.count(name)) continue;
        present.insert(name);
        const auto size = entry.file_size(entryError);
        const auto written = entry.last_write_time(entryError);
        if (entryError) continue;
        auto it = seen_.find(name);
        if (it == seen_.end() || it->second.size != size || it->second.written != written) {
            seen_[name] = Seen{size, written, now};
            continue;
        }
        // Taken only once it has not changed for a second and nobody holds it open for writing.
        if (now - it->second.since >= 1s && !OpenForWriting(entry.path())) stable.emplace_back(written, name);
    }
    for (auto it = seen_.begin(); it != seen_.end();) it = present.count(it->first) ? std::next(it) : seen_.erase(it);
    for (auto it = writing_.begin(); it != writing_.end();) {
        it = fs::exists(outbox_ / *it, ec) ? std::next(it) : writing_.erase(it);
    }
    std::sort(stable.begin(), stable.end());
    for (const auto& [written, name] : stable) {
        seen_.erase(name);
        Queue(name);
    }
}

void StandIn::EnterError(const std::string& reason) {
    const fs::path marker = outbox_ / "errorlog.$$$";
    std::ofstream(marker, std::ios::trunc) << LocalTime() << " " << reason << "\n";
    if (!inError_) std::printf("trouble: %s; the outbox is marked as in error\n", reason.c_str());
    std::fflush(stdout);
    inError_ = true;
    retryAt_ = Clock::now() + retryPause_;
    retryPause_ = std::min<Clock::duration>(retryPause_ * 2, 60s);
}

void StandIn::LeaveError() {
    if (!inError_) return;
    std::error_code ec;
    fs::remove(outbox_ / "errorlog.$$$", ec);
    inError_ = false;
    retryPause_ = 1s;
    std::printf("recovered: the error marker is removed\n");
    std::fflush(stdout);
}

bool StandIn::MoveAside(const std::string& name, const std::string& bytes, const std::string& why) {
    const fs::path failed = outbox_.parent_path() / "failed";
    std::error_code ec;
    fs::create_directories(failed, ec);
    fs::path target = failed / name;
    for (int n = 1; fs::exists(target, ec); ++n) target = failed / (name + "." + std::to_string(n));
    // The reason first: a file in failed/ always says why it is there.
    std::ofstream reason(target.string() + ".reason");
    reason << why << "\n";
    reason.close();
    if (!reason) {
        EnterError("cannot set " + name + " aside in " + failed.string() + " (" + why + ")");
        return false;
    }
    fs::rename(outbox_ / name, target, ec);
    if (ec) {
        // Another file system: copy the bytes, and remove the original only once the copy stands whole.
        std::ofstream copy(target, std::ios::binary);
        copy << bytes;
        copy.close();
        if (!copy || fs::file_size(target, ec) != bytes.size() || !fs::remove(outbox_ / name, ec)) {
            EnterError("cannot set " + name + " aside in " + failed.string() + " (" + why + ")");
            return false;
        }
    }
    std::printf("failed %s: %s (moved to %s)\n", name.c_str(), why.c_str(), target.c_str());
    std::fflush(stdout);
    return true;
}

bool StandIn::AppendToJournal(const std::string& name, const tools::Message& message, std::string& problem) {
    const int fd = ::open(journal_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        problem = "cannot open the journal " + journal_.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat before {};
    const bool measured = ::fstat(fd, &before) == 0;
    const bool written = measured && WriteAll(fd, tools::JournalRecord(LocalTime(), name, message) + "\n") &&
                         ::fsync(fd) == 0;
    if (!written) {
        problem = "cannot write the journal " + journal_.string() + ": " + std::strerror(errno);
        // No half record stays behind for the retry to continue on, and no whole one to be written twice.
        if (measured && ::ftruncate(fd, before.st_size) != 0) problem += " (and cannot cut it back)";
    }
    ::close(fd);
    return written;
}

bool StandIn::RunProgram(const tools::Message& message, std::string& problem) {
    const std::vector<std::string> arguments = tools::ExpandArguments(exec_, message);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        problem = std::string("cannot start a process: ") + std::strerror(errno);
        return false;
    }
    if (child == 0) {
        ::execvp(argv[0], argv.data());
        std::fprintf(stderr, "vornik-standin: cannot run %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    const auto deadline = Clock::now() + 60s;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) {
            problem = std::string("lost the delivery program: ") + std::strerror(errno);
            return false;
        }
        if (Clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            problem = exec_.front() + " ran for more than 60 seconds";
            return false;
        }
        ::usleep(10000);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    problem = exec_.front() + (WIFEXITED(status) ? " exited with status " + std::to_string(WEXITSTATUS(status))
                                                 : std::string(" was stopped by a signal"));
    return false;
}

bool StandIn::Deliver(const std::string& name, const tools::Message& message, std::string& problem) {
    return exec_.empty() ? AppendToJournal(name, message, problem) : RunProgram(message, problem);
}

bool StandIn::RemoveDelivered(const std::string& name) {
    std::error_code ec;
    if (!fs::remove(outbox_ / name, ec) && ec) {
        delivered_.insert(name);
        EnterError("cannot remove the delivered " + name + ": " + ec.message());
        return false;
    }
    delivered_.erase(name);
    return true;
}

bool StandIn::Process(const std::string& name) {
    const fs::path path = outbox_ / name;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        delivered_.erase(name);
        return true;
    }
    // Delivered already: only the removal is left to do.
    if (delivered_.count(name)) {
        if (!RemoveDelivered(name)) return false;
        LeaveError();
        return true;
    }
    bool read = false;
    const std::string bytes = ReadWhole(path, read);
    if (!read) {
        EnterError("cannot read " + name);
        return false;
    }
    const tools::ParsedMessage parsed = tools::ParseMessageFile(bytes);
    if (!parsed.Parsed) return MoveAside(name, bytes, parsed.Problem);
    std::string problem;
    if (!Deliver(name, *parsed.Parsed, problem)) {
        EnterError(problem);
        return false;
    }
    if (!RemoveDelivered(name)) return false;
    LeaveError();
    const std::string& text = parsed.Parsed->Text;
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    std::printf("delivered %s to %s: %td characters\n", name.c_str(), parsed.Parsed->Number.c_str(), characters);
    std::fflush(stdout);
    return true;
}

void StandIn::ProcessQueue() {
    while (!queue_.empty() && !stopRequested) {
        if (inError_ && Clock::now() < retryAt_) return;
        const std::string name = queue_.front();
        if (!Process(name)) return;
        queue_.pop_front();
        queued_.erase(name);
    }
    // The message that failed is gone (taken away by hand): nothing is left in trouble.
    if (queue_.empty()) LeaveError();
}

int StandIn::Run() {
    std::error_code ec;
    if (!fs::is_directory(outbox_, ec)) {
        std::fprintf(stderr, "vornik-standin: %s is not a directory\n", outbox_.c_str());
        return 2;
    }
    inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0 || ::inotify_add_watch(inotifyFd_, outbox_.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        std::fprintf(stderr, "vornik-standin: cannot watch %s: %s\n", outbox_.c_str(), std::strerror(errno));
        return 2;
    }
    if (!TakeOutbox()) return 3;

    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("serving %s; %s\n", outbox_.c_str(),
                exec_.empty() ? ("journal " + journal_.string()).c_str() : ("delivering with " + exec_.front()).c_str());
    std::fflush(stdout);

    auto rescanAt = Clock::now();
    while (!stopRequested) {
        const auto now = Clock::now();
        if (now >= rescanAt) {
            Rescan();
            rescanAt = now + 1s;
        }
        ProcessQueue();
        auto wakeAt = rescanAt;
        if (inError_ && !queue_.empty()) wakeAt = std::min(wakeAt, retryAt_);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - Clock::now()).count();
        pollfd watch{inotifyFd_, POLLIN, 0};
        if (::poll(&watch, 1, static_cast<int>(std::max<long long>(0, wait))) > 0) ReadEvents();
    }
    ReleaseOutbox();
    std::printf("stopped; the outbox marker is removed\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kHelp, args.empty() ? stderr : stdout);
        return args.empty() ? 64 : 0;
    }
    fs::path outbox;
    fs::path journal;
    std::vector<std::string> exec;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (args[i] == "--journal" && i + 1 < args.size()) {
            journal = args[++i];
        } else if (args[i] == "--exec") {
            exec.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            if (exec.empty()) {
                std::fputs("vornik-standin: --exec needs a program\n", stderr);
                return 64;
            }
            break;
        } else if (outbox.empty() && args[i].rfind("--", 0) != 0) {
            outbox = args[i];
        } else {
            std::fprintf(stderr, "vornik-standin: unexpected argument '%s'; see --help\n", args[i].c_str());
            return 64;
        }
    }
    if (outbox.empty()) {
        std::fputs("vornik-standin: no outbox directory given; see --help\n", stderr);
        return 64;
    }
    std::error_code ec;
    outbox = fs::absolute(outbox, ec).lexically_normal();
    if (outbox.has_filename() == false) outbox = outbox.parent_path();
    if (journal.empty()) journal = outbox.parent_path() / "journal.jsonl";
    return StandIn(outbox, journal, exec).Run();
}
