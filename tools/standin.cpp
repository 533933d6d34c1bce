// vornik-standin: a small SMS server of our own that keeps the outbox contract of the real one, so that the
// whole road of a message runs on one machine. See --help.
#include "delivery.h"
#include "dispatch/outbox_contract.h"
#include "journal.h"
#include "message_file.h"
#include "outbox_watch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

namespace tools = vornik::tools;
using tools::Clock;

// Printed as it stands by --help and -h; the raw string keeps its line breaks and quotes exactly
// as written here.
constexpr const char* kHelp = R"(Usage: vornik-standin OUTBOX_DIR [--journal FILE] [--give-up-after SECONDS]
                      [--exec PROGRAM ARG...]
       vornik-standin --help | --version

A stand-in for the SMS server: it serves the outbox folder that VornikSender
writes its message files to.

Options (a value may also follow an "=", as in --journal=FILE):
  --journal FILE           the journal; default "journal.jsonl" beside
                           OUTBOX_DIR
  --give-up-after SECONDS  how long a file without its final CR LF may stand
                           unchanged before it goes to "failed"; default 600
  --exec PROGRAM ARG...    deliver by running PROGRAM; everything after
                           --exec is PROGRAM and its arguments
  -h, --help               show this help and exit
  --version                show the version and exit

- At start it creates the marker "outbox.$$$" in OUTBOX_DIR, which tells the
  clients that a server is running, and refuses to start when another
  stand-in serves that outbox. SIGINT, SIGTERM and SIGHUP stop it cleanly,
  removing the marker. A marker removed by hand, or an outbox removed and made
  anew, is noticed within a second or two and the marker is put back.
- It takes every message file (a name ending in ".txt") once its writer is
  done: a file renamed into the outbox at once, a file written in place a
  moment after it was closed, a file that arrives without notice (found at
  start, or written over a network share) once it has stood unchanged for a
  second; never while somebody holds it open for writing. A message file
  holds the phone number on its first line and the text on the lines after
  it, in Windows-1250 with CR LF line ends, the last line included: a file
  without its final CR LF is not whole and waits, and goes to "failed" after
  SECONDS unchanged (--give-up-after).
- A file it cannot use is set aside, never delivered: it is moved into the
  folder "failed" beside OUTBOX_DIR with "<name>.reason" saying why. So are
  symbolic links, FIFOs, devices and folders named like messages (never
  opened), files with more than one hard link, files over 64 KiB, and files
  without a number or a text. One bad file never holds up the others.
- Delivery: by default it appends one JSON line per message to the journal
  (UTF-8: "time", "file", "size", "written", "sum", "number", "text" with its
  line breaks as \n). Lines are written in batches, each made durable with
  one fsync before its files are removed. Delivery to the journal is exactly
  once: after a crash, a file that the journal already holds (same name,
  size, modification time and checksum) is removed without being delivered
  again, and a journal line cut by the crash is removed at start.
- With --exec it runs PROGRAM once per message with the ARGs given (all the
  rest of the command line), where "{number}" and "{text}" are replaced by the
  number and the text (UTF-8, line breaks as LF), each argument staying one
  argument; no shell is involved. Standard input is /dev/null, and the
  program gets a UTF-8 locale when the stand-in's own is not one. An exit
  status other than 0, or a run of more than 60 seconds, is a failed
  delivery. Delivered messages are recorded in the journal too. Delivery with
  --exec is at least once: a crash between the program's success and the
  journal's record delivers the message again. A number that starts with
  "-", or a text too long for the program's arguments, sets the file aside.
- While the server as a whole cannot deliver (the journal cannot be written,
  the program fails), it creates "errorlog.$$$" in OUTBOX_DIR with the
  reason, so that clients see the server as not ready, keeps the files and
  retries after 1 s, 2 s, 4 s ... up to 60 s; the marker goes once a delivery
  works again. A delivered file that cannot be removed is left alone and
  never delivered again.
- Every line it prints starts with the local time.

Exit status:
   0  stopped cleanly (also --help and --version)
   2  cannot serve OUTBOX_DIR: not a folder, cannot be watched, or PROGRAM
      cannot be run
   3  another stand-in serves OUTBOX_DIR, at start or later
  64  wrong usage

Example, handing the messages to Gammu's SMS daemon:
  vornik-standin /srv/outbox --exec gammu-smsd-inject -c /etc/gammu-smsdrc \
      TEXT {number} -unicode -text {text}
)";

using vornik::dispatch::kErrorMarker;
using vornik::dispatch::kServerMarker;
// Examine compares the size from fstat against this before reading anything: 65536 bytes still
// passes, 65537 bytes is set aside unread.
constexpr std::size_t kLargestMessage = 64 * 1024;
// In journal mode, ProcessReady commits whenever the batch reaches 256 deliverable files, and
// commits the rest at the end of the pass, so a backlog costs one journal Append per 256 messages.
constexpr std::size_t kBatch = 256;

// Written only by RequestStop; volatile sig_atomic_t is the type a signal handler may write. The
// main loop and ProcessReady read it between files, so a stop finishes the current file and then
// leaves.
volatile std::sig_atomic_t stopRequested = 0;

// Does nothing but raise the flag. The handler is installed without SA_RESTART, so a signal
// interrupts the poll in Run and the loop sees the flag at once.
void RequestStop(int) { stopRequested = 1; }

// Local time with a numeric UTC offset (%z). localtime_r fills our own tm and needs no shared
// buffer. The same text stamps printed lines, the error marker and journal records.
std::string LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return text;
}

// One line of the stand-in's own, with the time in front.
void Say(std::FILE* to, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The time and a space come first, then the formatted text, then a newline.
void Say(std::FILE* to, const char* format, ...) {
    std::fprintf(to, "%s ", LocalTime().c_str());
    va_list args;
    va_start(args, format);
    std::vfprintf(to, format, args);
    va_end(args);
    std::fputc('\n', to);
    // Errors show at once; the delivery lines go out before each wait, so that a backlog does not cost a
    // write per message.
    if (to != stdout) std::fflush(to);
}

// Whether the file open on `fd` is the one that stands under `path`, and not one removed (or replaced)
// since it was opened.
bool StandsAt(int fd, const fs::path& path) {
    // lstat, not stat, so a symbolic link placed at `path` never matches the held file. If either
    // call fails, for example because the path is gone, the answer is false.
    struct stat held {};
    struct stat standing {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &standing) == 0 && held.st_ino == standing.st_ino &&
           held.st_dev == standing.st_dev;
}

// What a look at one file found.
struct Look {
    // NotYet: the watch was told to look again later. Done: dealt with, whether vanished, set
    // aside or removed. Deliverable: parsed, with `message` and `bytes` filled in.
    enum Kind { NotYet, Done, Deliverable } kind = NotYet;
    // Built from the name, the bytes read and the modification time; its key is what the journal
    // is matched against.
    tools::FileIdentity identity;
    tools::Message message;
    // The raw file content, kept so that a message the program refuses can be set aside together
    // with its bytes.
    std::string bytes;
};

// Ties the outbox, journal, failed folder, watch and optional delivery program into one loop. Run
// drives it: KeepServing once a second, then ProcessReady on whatever the watch reports ready.
class StandIn {
public:
    // The failed folder is a sibling of the outbox. An empty `exec` means the journal alone is the
    // delivery.
    StandIn(fs::path outbox, fs::path journal, std::vector<std::string> exec, std::chrono::seconds giveUpAfter)
        : outbox_(std::move(outbox)),
          journal_(std::move(journal)),
          failed_(outbox_.parent_path() / "failed"),
          watch_(outbox_),
          giveUpAfter_(giveUpAfter) {
        if (!exec.empty()) program_.emplace(std::move(exec));
    }

    // Returns the process exit status: 0, 2 or 3 as listed in kHelp.
    int Run();

private:
    bool TakeMarker();
    void ReleaseOutbox();
    // Keeps the marker standing in the outbox that stands; false when another stand-in took the outbox.
    bool KeepServing();
    void ProcessReady(Clock::time_point now);
    Look Examine(const std::string& name, Clock::time_point now);
    void SetAside(const std::string& name, const std::string& why, const std::string* bytes);
    // Journals the batch; then its files leave the outbox. False when the journal cannot be written.
    bool Commit(std::vector<Look>& batch);
    bool DeliverByProgram(Look& look, Clock::time_point now);
    void Removed(const Look& look, const char* how);
    void EnterError(const std::string& reason);
    void LeaveError();
    void RemoveErrorMarker();

    // The path as main normalised it: absolute, with no trailing slash.
    fs::path outbox_;
    tools::Journal journal_;
    tools::FailedFolder failed_;
    tools::OutboxWatch watch_;
    std::optional<tools::DeliveryProgram> program_;
    std::chrono::seconds giveUpAfter_;

    // Descriptor holding the flock on the server marker; -1 while no marker is held.
    int markerFd_ = -1;
    // Device and inode of the outbox being served, so that a folder removed and made anew under
    // the same path is noticed.
    struct stat outboxSeen_ {};
    // Set while the outbox path is not a folder; Run skips rescans and processing until
    // KeepServing sees it again.
    bool outboxGone_ = false;
    // Journal::Open has succeeded once. Until then, ProcessReady tries again on every pass that is
    // not held back by the retry pause.
    bool journalOpen_ = false;
    bool inError_ = false;
    // Set when unlinking the error marker failed, so the failure is reported once and KeepServing
    // retries the unlink each second.
    bool errorMarkerLeft_ = false;
    // Doubled by each EnterError up to 60 s and reset to 1 s by LeaveError.
    Clock::duration retryPause_ = 1s;
    // While inError_, ProcessReady does nothing before this moment.
    Clock::time_point retryAt_{};
    // Files without their final line end, by name: the version seen and since when.
    struct Incomplete {
        // IdentityKey of the version last seen; a change in content or modification time restarts
        // `since`.
        std::string identity;
        Clock::time_point since;
    };
    // Entries are dropped once the file is whole or set aside.
    std::map<std::string, Incomplete> incomplete_;
    // Files with more than one link, by name, and since when.
    std::map<std::string, Clock::time_point> multiLinked_;
};

// Opens or creates the marker, takes a non-blocking exclusive flock on it, and checks that the
// locked file is still the one standing under the marker's name. Returns false when the marker
// cannot be opened or another process holds the lock.
bool StandIn::TakeMarker() {
    const fs::path marker = outbox_ / kServerMarker;
    for (;;) {
        // O_NOFOLLOW refuses a symbolic link planted under the marker's name. An existing marker
        // is reused, not truncated.
        const int fd = ::open(marker.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            Say(stderr, "vornik-standin: cannot create %s: %s", marker.c_str(), std::strerror(errno));
            return false;
        }
        // The marker is also the lock: a second stand-in on the same outbox cannot take it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            Say(stderr, "vornik-standin: another stand-in serves %s", outbox_.c_str());
            ::close(fd);
            return false;
        }
        // A stand-in that was stopping may have removed the marker we opened: the lock then holds a file
        // that no longer stands in the outbox. Take the marker that does.
        if (StandsAt(fd, marker)) {
            if (markerFd_ >= 0) ::close(markerFd_);
            markerFd_ = fd;
            return true;
        }
        ::close(fd);
    }
}

// A marker that is already absent (ENOENT) counts as removed. A failure is reported only the first
// time until a removal succeeds.
void StandIn::RemoveErrorMarker() {
    const fs::path marker = outbox_ / kErrorMarker;
    if (::unlink(marker.c_str()) == 0 || errno == ENOENT) {
        errorMarkerLeft_ = false;
        return;
    }
    if (!errorMarkerLeft_) Say(stderr, "vornik-standin: cannot remove %s: %s", marker.c_str(), std::strerror(errno));
    errorMarkerLeft_ = true;
}

// Called once, after the loop in Run. The error marker goes first.
void StandIn::ReleaseOutbox() {
    if (inError_ || errorMarkerLeft_) RemoveErrorMarker();
    if (markerFd_ < 0) return;
    const fs::path marker = outbox_ / kServerMarker;
    // Only the marker this stand-in holds is its to remove.
    if (!StandsAt(markerFd_, marker)) {
        Say(stdout, "stopped");
    } else if (::unlink(marker.c_str()) == 0) {
        Say(stdout, "stopped; the outbox marker is removed");
    } else {
        Say(stderr, "stopped, but the outbox marker %s cannot be removed: %s", marker.c_str(), std::strerror(errno));
    }
    ::close(markerFd_);
    markerFd_ = -1;
}

bool StandIn::KeepServing() {
    struct stat now {};
    if (::stat(outbox_.c_str(), &now) != 0 || !S_ISDIR(now.st_mode)) {
        if (!outboxGone_) Say(stderr, "the outbox %s is gone; waiting for it to come back", outbox_.c_str());
        outboxGone_ = true;
        return true;
    }
    // The outbox counts as made anew after an absence, when the watch reports losing it, or when
    // its inode or device differ from the ones seen last.
    const bool remade = outboxGone_ || watch_.OutboxLost() || now.st_ino != outboxSeen_.st_ino ||
                        now.st_dev != outboxSeen_.st_dev;
    if (remade) {
        std::string problem;
        // On failure outboxSeen_ stays as it was, so a folder with a new inode is tried again at
        // the next check.
        if (!watch_.Watch(problem)) {
            Say(stderr, "vornik-standin: %s", problem.c_str());
            return true;
        }
        outboxSeen_ = now;
        outboxGone_ = false;
        if (!TakeMarker()) return false;
        // The earlier error marker may have gone with the old folder, so it is written again. This
        // also advances the retry pause.
        if (inError_) EnterError("still in trouble");
        Say(stdout, "serving %s again; the marker is restored", outbox_.c_str());
        // Files already standing in the new folder produce no events, so they are picked up by a
        // full rescan.
        watch_.Rescan(Clock::now());
        return true;
    }
    const fs::path marker = outbox_ / kServerMarker;
    // The marker was removed by hand or replaced; take whichever marker stands now.
    if (!StandsAt(markerFd_, marker)) {
        if (!TakeMarker()) return false;
        Say(stdout, "the marker %s was gone; it is restored", marker.c_str());
    }
    if (errorMarkerLeft_) RemoveErrorMarker();
    return true;
}

// Writes the reason with a time stamp into the error marker, replacing any earlier content. errno
// is saved before close can change it. Consecutive calls give waits of 1, 2, 4, 8, 16, 32, 60,
// 60... seconds before ProcessReady runs again.
void StandIn::EnterError(const std::string& reason) {
    const fs::path marker = outbox_ / kErrorMarker;
    const std::string line = LocalTime() + " " + reason + "\n";
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A short write counts as a failed write.
    const bool written = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (!written) {
        Say(stderr, "trouble: %s; and the error marker %s cannot be written: %s", reason.c_str(), marker.c_str(),
            std::strerror(err));
    } else if (!inError_) {
        Say(stdout, "trouble: %s; the outbox is marked as in error", reason.c_str());
    }
    inError_ = true;
    retryAt_ = Clock::now() + retryPause_;
    retryPause_ = std::min<Clock::duration>(retryPause_ * 2, 60s);
}

// Does nothing unless in error; otherwise the retry pause starts again from 1 s.
void StandIn::LeaveError() {
    if (!inError_) return;
    inError_ = false;
    retryPause_ = 1s;
    RemoveErrorMarker();
    if (errorMarkerLeft_) {
        Say(stderr, "deliveries work again, but the error marker cannot be removed yet");
    } else {
        Say(stdout, "recovered: the error marker is removed");
    }
}

// Forgets any waiting state for the name. FailedFolder::SetAside returns the target path when the
// move succeeded. `bytes` is null when the file was never read.
void StandIn::SetAside(const std::string& name, const std::string& why, const std::string* bytes) {
    std::string problem;
    incomplete_.erase(name);
    multiLinked_.erase(name);
    if (auto target = failed_.SetAside(outbox_ / name, why, bytes, problem)) {
        watch_.Forget(name);
        Say(stdout, "failed %s: %s (moved to %s)", tools::NameAsUtf8(name).c_str(), why.c_str(), target->c_str());
        return;
    }
    // The file's own trouble, not the server's: it stays, the others go on.
    watch_.Hold(name, Clock::now());
    Say(stderr, "cannot set %s aside (%s): %s; it stays in the outbox and is tried again in a minute",
        tools::NameAsUtf8(name).c_str(), why.c_str(), problem.c_str());
}

// Returns NotYet when the file must be looked at again later, Done when it was dealt with here,
// and Deliverable with the parsed message. The order matters: type, link count and size are
// checked before any reading, and the lease and the before/after fstat guard the read itself.
Look StandIn::Examine(const std::string& name, Clock::time_point now) {
    Look look;
    const fs::path path = outbox_ / name;
    // Never through a link, and never waiting on a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        // The file vanished between being reported ready and being opened.
        if (err == ENOENT) {
            watch_.Forget(name);
            look.kind = Look::Done;
        } else if (err == ELOOP) {
            SetAside(name, "a symbolic link, not a message file", nullptr);
            look.kind = Look::Done;
        } else if (err == ENXIO || err == EACCES || err == EPERM) {
            SetAside(name, std::string("cannot be opened as a message file: ") + std::strerror(err), nullptr);
            look.kind = Look::Done;
        } else {
            // Any other error, such as running out of descriptors, is taken as passing trouble,
            // and the file is looked at again later.
            watch_.NotYet(name, now);
        }
        return look;
    }
    // Closes the descriptor on every return below.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        watch_.NotYet(name, now);
        return look;
    }
    // From here on, every set-aside returns Done.
    look.kind = Look::Done;
    if (!S_ISREG(before.st_mode)) {
        const char* what = S_ISDIR(before.st_mode)    ? "a folder"
                           : S_ISFIFO(before.st_mode) ? "a FIFO"
                           : S_ISSOCK(before.st_mode) ? "a socket"
                                                      : "a device";
        SetAside(name, std::string(what) + ", not a message file", nullptr);
        return look;
    }
    if (before.st_nlink > 1) {
        // A client that publishes by link and unlink has two names for a moment; one that keeps them is not
        // a client's message.
        auto [since, added] = multiLinked_.try_emplace(name, now);
        if (now - since->second < 1s) {
            watch_.NotYet(name, now);
            look.kind = Look::NotYet;
            return look;
        }
        SetAside(name, "it has " + std::to_string(before.st_nlink) + " hard links", nullptr);
        return look;
    }
    // Back to a single link, so any earlier sighting is forgotten.
    multiLinked_.erase(name);
    if (static_cast<std::size_t>(before.st_size) > kLargestMessage) {
        SetAside(name, "larger than " + std::to_string(kLargestMessage) + " bytes", nullptr);
        return look;
    }
    // From here on, every early return means try again later.
    look.kind = Look::NotYet;
    // A read lease is refused while anybody holds the file open for writing. Where leases are not to be
    // had (another owner without the right, a network file system), standing still is all there is.
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    } else if (errno == EAGAIN) {
        watch_.NotYet(name, now);
        return look;
    }
    // One byte beyond the size shows a file that grew while it was read.
    std::string bytes(static_cast<std::size_t>(before.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            watch_.NotYet(name, now);
            return look;
        }
        // The loop stops at end of file or when the buffer is full; `got` counts the bytes read.
        if (n == 0 || (got += static_cast<std::size_t>(n)) == bytes.size()) break;
    }
    bytes.resize(got);
    struct stat after {};
    // Any change in size or modification time, or a byte count that differs from the size, sends
    // the file back to wait. With st_size 100, reading 101 bytes (grown) or 90 bytes (shrunk) both
    // wait.
    if (::fstat(fd, &after) != 0 || after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != before.st_mtim.tv_nsec || got != static_cast<std::size_t>(before.st_size)) {
        watch_.NotYet(name, now);
        return look;
    }
    look.identity = tools::IdentityOf(name, bytes, before.st_mtim.tv_sec, before.st_mtim.tv_nsec);
    const std::string key = tools::IdentityKey(look.identity);
    if (!tools::EndsWithLineEnd(bytes)) {
        // With giveUpAfter_ at 600 s, a file unchanged since t is set aside at the first look from
        // t+600 s on. If it is appended to at t+300 s, the key changes and the clock restarts from
        // that look. A value of 0 sets such a file aside at its first look.
        auto [entry, added] = incomplete_.try_emplace(name, Incomplete{key, now});
        if (!added && entry->second.identity != key) entry->second = Incomplete{key, now};
        if (now - entry->second.since < giveUpAfter_) {
            watch_.NotYet(name, now);
            return look;
        }
        look.kind = Look::Done;
        SetAside(name, "not whole: it does not end in a line end, and stood so for " +
                           std::to_string(giveUpAfter_.count()) + " seconds",
                 &bytes);
        return look;
    }
    // The file is whole now, so any incomplete tracking is forgotten.
    incomplete_.erase(name);
    look.kind = Look::Done;
    // Matches the key of a record in the journal or one given to Remember.
    if (journal_.Holds(key)) {
        // Delivered by a run that could not remove it: it goes now, and only once.
        Removed(look, "already delivered");
        return look;
    }
    const tools::ParsedMessage parsed = tools::ParseMessageFile(bytes);
    if (!parsed.Parsed) {
        SetAside(name, parsed.Problem, &bytes);
        return look;
    }
    // Journal delivery has no such limit; only --exec refuses these.
    if (program_ && !parsed.Parsed->Number.empty() && parsed.Parsed->Number.front() == '-') {
        // The program would take it for an option.
        SetAside(name, "the number starts with \"-\"", &bytes);
        return look;
    }
    look.kind = Look::Deliverable;
    look.message = *parsed.Parsed;
    look.bytes = std::move(bytes);
    return look;
}

// Removes the delivered file; a file that is already gone (ENOENT) counts as removed.
void StandIn::Removed(const Look& look, const char* how) {
    const std::string& name = look.identity.Name;
    if (::unlink((outbox_ / name).c_str()) != 0 && errno != ENOENT) {
        const int err = errno;
        // The key is remembered so that a later Examine finds it through Holds and removes the
        // file instead of delivering it again.
        journal_.Remember(tools::IdentityKey(look.identity));
        watch_.Hold(name, Clock::now());
        Say(stderr, "%s %s, but cannot remove it: %s; it will not be delivered again", how,
            tools::NameAsUtf8(name).c_str(), std::strerror(err));
        return;
    }
    watch_.Forget(name);
    if (look.kind == Look::Deliverable) {
        const std::string& text = look.message.Text;
        // Counts UTF-8 characters by skipping continuation bytes of the form 10xxxxxx. "čau" is 4
        // bytes but 3 characters.
        const auto characters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
        Say(stdout, "%s %s to %s: %td characters", how, tools::NameAsUtf8(name).c_str(), look.message.Number.c_str(),
            characters);
    } else {
        Say(stdout, "%s %s: removed", how, tools::NameAsUtf8(name).c_str());
    }
}

// The whole batch shares one time stamp. If Append fails, the batch is dropped and its files stay
// in the outbox untouched. On success each file is removed and any trouble ends.
bool StandIn::Commit(std::vector<Look>& batch) {
    if (batch.empty()) return true;
    std::vector<std::string> lines;
    lines.reserve(batch.size());
    const std::string time = LocalTime();
    for (const auto& look : batch) lines.push_back(tools::JournalRecord(time, look.identity, look.message));
    std::string problem;
    if (!journal_.Append(lines, problem)) {
        EnterError(problem);
        batch.clear();
        return false;
    }
    // Only what the disk holds leaves the outbox.
    for (const auto& look : batch) Removed(look, "delivered");
    batch.clear();
    LeaveError();
    return true;
}

// Returns false only when the program failed as a whole, which ends the pass. A message the
// program refuses is that file's own trouble: it is set aside and the pass goes on.
bool StandIn::DeliverByProgram(Look& look, Clock::time_point now) {
    std::string problem;
    switch (program_->Run(look.message, problem)) {
        case tools::RunResult::Delivered: break;
        case tools::RunResult::MessageRefused:
            SetAside(look.identity.Name, problem, &look.bytes);
            return true;
        case tools::RunResult::Failed:
            // The file is kept and looked at again once the retry pause has passed.
            watch_.NotYet(look.identity.Name, now);
            EnterError(problem);
            return false;
    }
    // The program worked, so the server is out of trouble before the journal is even tried. A
    // journal failure here is only reported and does not enter error.
    LeaveError();
    std::string journalProblem;
    if (!journal_.Append({tools::JournalRecord(LocalTime(), look.identity, look.message)}, journalProblem)) {
        // Delivered all the same; the file goes, so that it is not delivered twice.
        Say(stderr, "%s", journalProblem.c_str());
    }
    Removed(look, "delivered");
    return true;
}

void StandIn::ProcessReady(Clock::time_point now) {
    // While in error, nothing is examined before retryAt_; the files simply wait.
    if (inError_ && now < retryAt_) return;
    if (!journalOpen_) {
        std::string problem;
        // The journal is opened here on first use, so a journal that cannot be opened puts the
        // server into error rather than stopping it.
        if (!journal_.Open(problem)) {
            EnterError(problem);
            return;
        }
        journalOpen_ = true;
    }
    std::vector<Look> batch;
    // Checking stopRequested between files keeps a stop from waiting out a long backlog. What was
    // already batched is still committed below.
    for (const std::string& name : watch_.Ready(now)) {
        if (stopRequested) break;
        Look look = Examine(name, now);
        if (look.kind != Look::Deliverable) continue;
        if (program_) {
            // A failing program ends the pass; the remaining ready files wait for the retry.
            if (!DeliverByProgram(look, now)) return;
            continue;
        }
        batch.push_back(std::move(look));
        // A failed commit ends the pass, and the files not yet examined are left for the next
        // pass.
        if (batch.size() == kBatch && !Commit(batch)) return;
    }
    Commit(batch);
}

// Set-up order: signal handlers, the outbox check, the program check, the watch, the marker, then
// the loop. Each failure before the marker exits with 2 and leaves nothing behind.
int StandIn::Run() {
    // The handlers come before the marker: a stop at any moment after it stands removes it again.
    struct sigaction stop {};
    // sa_flags stays 0, so there is no SA_RESTART and a signal breaks off the poll below.
    stop.sa_handler = RequestStop;
    sigemptyset(&stop.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &stop, nullptr);
    // A write to a closed pipe then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    if (::stat(outbox_.c_str(), &outboxSeen_) != 0 || !S_ISDIR(outboxSeen_.st_mode)) {
        Say(stderr, "vornik-standin: %s is not a folder", outbox_.c_str());
        return 2;
    }
    std::string problem;
    if (program_ && !program_->Runnable(problem)) {
        Say(stderr, "vornik-standin: %s", problem.c_str());
        return 2;
    }
    if (!watch_.Watch(problem)) {
        Say(stderr, "vornik-standin: %s", problem.c_str());
        return 2;
    }
    // A signal that arrived during set-up ends the run with 0 before any marker exists.
    if (stopRequested) return 0;
    // Exit status 3 is used whenever TakeMarker fails, including when the marker cannot be
    // created.
    if (!TakeMarker()) return 3;
    // An error marker left by an earlier run that did not stop cleanly is ours, and stale.
    RemoveErrorMarker();
    Say(stdout, "serving %s; %s", outbox_.c_str(),
        program_ ? ("delivering with " + program_->Name() + ", journal " + journal_.Path().string()).c_str()
                 : ("journal " + journal_.Path().string()).c_str());

    int status = 0;
    // Starting at now makes the first iteration check the outbox and rescan at once, so files
    // already waiting at start are found.
    auto checkAt = Clock::now();
    while (!stopRequested) {
        auto now = Clock::now();
        if (now >= checkAt) {
            if (!KeepServing()) {
                status = 3;
                break;
            }
            if (!outboxGone_) watch_.Rescan(now);
            // The message that failed was taken away by hand: nothing is left in trouble, unless the journal
            // itself cannot be had.
            if (inError_ && watch_.Empty() && journalOpen_) LeaveError();
            checkAt = now + 1s;
        }
        if (!outboxGone_) ProcessReady(now);
        // Wake for the next check or the next ready file, whichever comes first. In error, not
        // before retryAt_ unless the check comes first. With the check in 0.8 s, a file ready in
        // 0.1 s and a retry in 5 s, the loop wakes in 0.8 s.
        auto wakeAt = std::min(checkAt, watch_.NextReady());
        if (inError_) wakeAt = std::max(wakeAt, std::min(checkAt, retryAt_));
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - Clock::now()).count();
        std::fflush(stdout);
        pollfd events{watch_.Descriptor(), POLLIN, 0};
        // The wait is clamped to 0..1000 ms, so a wake time already past gives 0 and a far one
        // still gives a check within a second.
        if (::poll(&events, 1, static_cast<int>(std::clamp<long long>(wait, 0, 1000))) > 0) {
            watch_.ReadEvents(Clock::now());
        }
    }
    ReleaseOutbox();
    std::fflush(stdout);
    return status;
}

// A value after "=" or in the next argument (then `i` moves on), as vornik-send takes its values too;
// nothing, with the problem said, when it is missing.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name) {
    const std::string& arg = args[i];
    // `name` is `arg` up to its first "=", so the argument is longer exactly when an "=" follows.
    const bool attached = arg.size() > name.size();
    // "--journal --exec ...": the file was left out, and the option after it is no file.
    const bool missing = attached ? arg.size() == name.size() + 1
                                  : i + 1 == args.size() || args[i + 1].rfind("--", 0) == 0;
    if (missing) {
        Say(stderr, "vornik-standin: option '%s' needs a value (%s=VALUE takes any value); see --help", name.c_str(),
            name.c_str());
        return std::nullopt;
    }
    // The attached form takes anything after the "=", even text that starts with "--".
    return attached ? arg.substr(name.size() + 1) : args[++i];
}

}  // namespace

// Arguments are taken in order, and the first error or --help decides the outcome. Exit 64 means
// wrong usage.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    fs::path outbox;
    fs::path journal;
    std::vector<std::string> exec;
    std::chrono::seconds giveUpAfter(600);
    // By hand rather than with getopt: everything after --exec is the program's, options included.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // For an argument without "=", `name` is the whole argument.
        const std::string name = arg.substr(0, arg.find('='));
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts("vornik-standin (VornikSender) " VORNIK_VERSION);
            return 0;
        } else if (name == "--journal") {
            const auto value = OptionValue(args, i, name);
            if (!value) return 64;
            journal = *value;
        } else if (name == "--give-up-after") {
            const auto value = OptionValue(args, i, name);
            if (!value) return 64;
            char* end = nullptr;
            errno = 0;
            const long seconds = std::strtol(value->c_str(), &end, 10);
            // Rejects an empty value, trailing characters (as in "10s"), negative numbers and
            // overflow. 0 is accepted.
            if (end == value->c_str() || *end != '\0' || seconds < 0 || errno == ERANGE) {
                Say(stderr, "vornik-standin: --give-up-after wants a whole number of seconds, not '%s'",
                    value->c_str());
                return 64;
            }
            giveUpAfter = std::chrono::seconds(seconds);
        } else if (arg == "--exec") {
            // Parsing stops here, so OUTBOX_DIR and the other options must come before --exec.
            exec.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            if (exec.empty()) {
                Say(stderr, "vornik-standin: --exec needs a program; see --help");
                return 64;
            }
            break;
        } else if (arg.size() > 1 && arg.front() == '-') {
            Say(stderr, "vornik-standin: unknown option '%s'; see --help", arg.c_str());
            return 64;
        } else if (outbox.empty()) {
            outbox = arg;
        } else {
            Say(stderr, "vornik-standin: unexpected argument '%s': one OUTBOX_DIR only; see --help", arg.c_str());
            return 64;
        }
    }
    if (outbox.empty()) {
        Say(stderr, "vornik-standin: no OUTBOX_DIR given; see --help");
        return 64;
    }
    std::error_code ec;
    // The error code is not checked. "/srv/outbox/" normalises to a path with an empty filename,
    // which parent_path turns into "/srv/outbox", so the journal and the failed folder land beside
    // the outbox, not inside it.
    outbox = fs::absolute(outbox, ec).lexically_normal();
    if (!outbox.has_filename()) outbox = outbox.parent_path();
    // With no --journal, the default journal is placed beside the outbox.
    if (journal.empty()) journal = outbox.parent_path() / "journal.jsonl";
    return StandIn(outbox, journal, exec, giveUpAfter).Run();
}
