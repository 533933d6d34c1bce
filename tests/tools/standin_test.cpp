// vornik-standin seen from outside, as the clients and the machine around it see it: which entries of the
// outbox it takes and when, what it sets aside without reading, what its journal holds across restarts, what
// its delivery program is given, and how it starts, stops and heals its outbox.
#include "check_helpers.h"
#include "dispatch/outbox_contract.h"
#include "json_line.h"
#include "process.h"
#include "store/cp1250.h"
#include "support/start_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vornik::tools {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Shown;
using test::WaitFor;

constexpr uid_t kNobody = 65534;

void Pause(std::chrono::milliseconds how_long) { std::this_thread::sleep_for(how_long); }

// Watches a directory for names created in it or moved into it, so that a marker that stood only for a
// moment is not missed.
class CreationWatch {
public:
    explicit CreationWatch(const std::string& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // Removals are watched too, though not counted: the kernel merges like events that follow each
        // other unread, and a name created, removed and created again must count twice.
        if (fd_ >= 0) ::inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM);
    }
    ~CreationWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    CreationWatch(const CreationWatch&) = delete;
    CreationWatch& operator=(const CreationWatch&) = delete;

    bool Saw(const std::string& name) { return Creations(name) > 0; }

    int Creations(const std::string& name) {
        Drain();
        const auto it = seen_.find(name);
        return it == seen_.end() ? 0 : it->second;
    }

    // Waits for `name` to be created, for at most `limit`.
    bool WaitFor(const std::string& name, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!Saw(name)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd ready{fd_, POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(left.count()));
        }
        return true;
    }

private:
    void Drain() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return;
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && (event->mask & (IN_CREATE | IN_MOVED_TO))) ++seen_[event->name];
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

    int fd_;
    std::map<std::string, int> seen_;
};

// A stand-in started by a test. Its pid is at hand for signals; its stdin is a file of its own, so that a
// delivery program reading the stand-in's stdin would be seen; it can be started without locale settings.
class Server {
public:
    Server(std::vector<std::string> argv, const std::string& log, bool withoutLocale) {
        const std::string input = log + ".in";
        std::ofstream(input, std::ios::binary) << "the stand-in's own input, never its delivery program's\n";
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string setting = *entry;
            const bool locale = setting.rfind("LANG=", 0) == 0 || setting.rfind("LC_", 0) == 0 ||
                                setting.rfind("LANGUAGE=", 0) == 0;
            if (!(withoutLocale && locale)) environment.push_back(setting);
        }
        test::SpawnOptions options;
        options.Input = input;
        options.Environment = std::move(environment);
        pid_ = test::Spawn(std::move(argv), log, std::move(options));
    }

    ~Server() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            test::Reap(pid_);
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void Signal(int signal) {
        if (pid_ > 0) ::kill(pid_, signal);
    }

    bool Running() { return !EndWithin(0ms).has_value(); }

    // The exit status, or 128 + the signal that ended it; nothing when it still runs after `limit`.
    std::optional<int> EndWithin(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            if (const auto ending = test::ReapIfEnded(pid_)) {
                status_ = ending->Killed ? 128 + ending->Signal : ending->Status;
                pid_ = -1;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            Pause(5ms);
        }
        return status_;
    }

    // Sends `signal` and waits a few seconds for the end: the status as EndWithin gives it, or -1 when it
    // had to be killed.
    int Stop(int signal = SIGTERM) {
        Signal(signal);
        const auto status = EndWithin(5s);
        if (status) return *status;
        Signal(SIGKILL);
        EndWithin(5s);
        return -1;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

std::string Cp1250(const std::string& utf8) { return store::Cp1250FromUtf8(utf8).value(); }

// A message file's bytes as the client writes them.
std::string Message(const std::string& number, const std::string& utf8Text) {
    return dispatch::MessageFileContent(Cp1250(number), Cp1250(utf8Text));
}

bool Present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool StartsWithTime(const std::string& line) {
    static const std::regex time(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{4} )");
    return std::regex_search(line, time);
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// How a test starts a stand-in.
struct Launch {
    bool AsNobody = false;
    bool WithoutLocale = false;
};

class StandInTest : public test::StartDirTest {
protected:
    void SetUp() override {
        StartDirTest::SetUp();
        fs::create_directory("out");
    }

    std::unique_ptr<Server> Spawn(std::vector<std::string> extra = {}, Launch how = {}) {
        std::vector<std::string> argv;
        if (how.AsNobody) {
            argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", dir_ + "/vornik-standin"};
        } else {
            argv = {VORNIK_STANDIN};
        }
        argv.insert(argv.end(), {dir_ + "/out", "--journal", dir_ + "/journal.jsonl"});
        argv.insert(argv.end(), extra.begin(), extra.end());
        logs_.push_back(dir_ + "/standin-" + std::to_string(logs_.size() + 1) + ".log");
        return std::make_unique<Server>(argv, logs_.back(), how.WithoutLocale);
    }

    // Starts a stand-in and waits until it serves the outbox.
    std::unique_ptr<Server> Start(std::vector<std::string> extra = {}, Launch how = {}) {
        auto server = Spawn(std::move(extra), how);
        EXPECT_TRUE(WaitFor([&] { return Exists("out/outbox.$$$") || !server->Running(); }, 10s)) << Log();
        EXPECT_TRUE(server->Running()) << Log();
        return server;
    }

    // What every stand-in of the test printed, for failure messages.
    std::string Log() const {
        std::string all;
        for (const auto& log : logs_) all += "--- " + fs::path(log).filename().string() + ":\n" + ReadBytes(log);
        return all + Listing();
    }

    std::vector<std::string> PrintedLines() const {
        std::vector<std::string> lines;
        for (const auto& log : logs_) {
            for (auto& line : SplitLines(ReadBytes(log))) lines.push_back(std::move(line));
        }
        return lines;
    }

    std::string Listing() const {
        std::string listing;
        for (const char* dir : {"out", "failed"}) {
            listing += std::string("--- ") + dir + "/:";
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(dir, ec)) listing += " " + Shown(entry.path().filename().string(), 40);
            listing += "\n";
        }
        return listing + "--- journal:\n" + Shown(ReadBytes("journal.jsonl"), 3000) + "\n";
    }

    // Places a message file the client's way: written under another name, then renamed to its own.
    static void Put(const std::string& name, const std::string& bytes, std::optional<uid_t> owner = std::nullopt) {
        const std::string incoming = "out/.incoming.tmp";
        WriteBytes(incoming, bytes);
        if (owner) {
            ASSERT_EQ(::chown(incoming.c_str(), *owner, *owner), 0) << std::strerror(errno);
        }
        ASSERT_EQ(::rename(incoming.c_str(), ("out/" + name).c_str()), 0) << std::strerror(errno);
    }

    static std::vector<test::JsonMembers> Records() {
        std::vector<test::JsonMembers> records;
        for (const auto& line : SplitLines(ReadBytes("journal.jsonl"))) {
            if (auto record = test::ReadJsonLine(line)) records.push_back(std::move(*record));
        }
        return records;
    }

    // The journal's records of the message file `name`.
    static std::vector<test::JsonMembers> RecordsOf(const std::string& name) {
        std::vector<test::JsonMembers> of;
        for (auto& record : Records()) {
            if (record.count("file") && record.at("file") == name) of.push_back(std::move(record));
        }
        return of;
    }

    static std::size_t Deliveries(const std::string& name) { return RecordsOf(name).size(); }

    // What is wrong with the journal as a whole: lines that are not JSON objects, a last line without its end.
    static std::string JournalProblems() {
        const std::string journal = ReadBytes("journal.jsonl");
        std::string problems;
        if (!journal.empty() && journal.back() != '\n') problems += "the last line has no line end; ";
        for (const auto& line : SplitLines(journal)) {
            if (!test::ReadJsonLine(line)) problems += "not a JSON object: " + Shown(line, 400) + "; ";
        }
        return problems;
    }

    static bool MessagesWaiting() {
        for (const auto& entry : fs::directory_iterator("out")) {
            if (entry.path().filename().string().ends_with(".txt")) return true;
        }
        return false;
    }

    // True when `name` stands in failed/ beside the outbox, with a reason of one line.
    static bool SetAside(const std::string& name) {
        const std::string reason = ReadBytes("failed/" + name + ".reason");
        return Present("failed/" + name) && !Present("out/" + name) && reason.size() > 1 &&
               reason.find('\n') == reason.size() - 1;
    }

    // A delivery program that records its first two arguments, the number and the text.
    std::string WriteRecorder() {
        const std::string script = dir_ + "/record.sh";
        WriteBytes(script, "#!/bin/sh\nprintf '%s\\0' \"$1\" \"$2\" >> '" + dir_ + "/received'\n");
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }

    // The (number, text) pairs the recorder was given, in order.
    std::vector<std::pair<std::string, std::string>> Received() const {
        std::vector<std::string> arguments;
        const std::string all = ReadBytes(dir_ + "/received");
        for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
            arguments.push_back(all.substr(start, end - start));
        }
        std::vector<std::pair<std::string, std::string>> pairs;
        for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) pairs.emplace_back(arguments[i], arguments[i + 1]);
        return pairs;
    }

    // File permissions bind the stand-in only when it does not run as root: it then runs as "nobody", from a
    // copy that user may run, in a start directory that user may write. The outbox is sticky like /tmp:
    // everybody may add files, but only a file's owner may remove it, so a file of root's stays.
    static bool CanServeAsNobody() { return ::geteuid() == 0 && fs::exists("/usr/bin/setpriv"); }

    void ServeAsNobody() {
        fs::permissions(dir_, fs::perms::all);
        fs::copy_file(VORNIK_STANDIN, dir_ + "/vornik-standin");
        fs::permissions(dir_ + "/vornik-standin", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                     fs::perms::others_read | fs::perms::others_exec);
        fs::permissions("out", fs::perms::all | fs::perms::sticky_bit);
    }

    std::vector<std::string> logs_;
};

// ---------------------------------------------------------------------------------------------------------
// Entries that are not plain message files of one link are set aside unread; the others are delivered.

bool IsSymlink(const fs::file_status& s) { return fs::is_symlink(s); }
bool IsFifo(const fs::file_status& s) { return fs::is_fifo(s); }
bool IsSocket(const fs::file_status& s) { return fs::is_socket(s); }
bool IsDirectory(const fs::file_status& s) { return fs::is_directory(s); }
bool IsRegular(const fs::file_status& s) { return fs::is_regular_file(s); }

TEST_F(StandInTest, HostileEntriesAreSetAsideUnreadAndTheOthersDelivered) {
    // A valid message outside the outbox that nothing may read through the outbox.
    const std::string secret = Message("+3611", "TOP SECRET payroll");
    WriteBytes("secret", secret);
    const std::string elsewhere = Message("+3622", "HARD LINKED elsewhere");
    WriteBytes("elsewhere", elsewhere);
    const std::string tooBig = Message("+3633", std::string(65537 - 9, 'B'));
    const std::string fits = Message("+3633", std::string(65536 - 9, 'F'));
    ASSERT_EQ(tooBig.size(), 65537u);
    ASSERT_EQ(fits.size(), 65536u);

    CreationWatch watch(dir_ + "/out");
    auto standin = Start();

    struct Hostile {
        std::string name;
        std::function<int(const std::string& path)> make;  // 0 when made
        bool (*kind)(const fs::file_status&);
    };
    const std::string secretPath = dir_ + "/secret";
    const std::string elsewherePath = dir_ + "/elsewhere";
    const Hostile hostile[] = {
        {"link.txt", [&](const std::string& path) { return ::symlink(secretPath.c_str(), path.c_str()); }, IsSymlink},
        {"pipe.txt", [](const std::string& path) { return ::mkfifo(path.c_str(), 0666); }, IsFifo},
        {"socket.txt",
         [](const std::string& path) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
             const int bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
             ::close(s);
             return bound;
         },
         IsSocket},
        {"folder.txt",
         [](const std::string& path) {
             const int made = ::mkdir(path.c_str(), 0755);
             WriteBytes(path + "/inner.txt", Message("+3644", "INSIDE a folder"));
             return made;
         },
         IsDirectory},
        {"linked.txt", [&](const std::string& path) { return ::link(elsewherePath.c_str(), path.c_str()); }, IsRegular},
        {"big.txt", [&](const std::string& path) { WriteBytes(path, tooBig); return 0; }, IsRegular},
    };
    // Each comes in as a message does, renamed to a message name.
    for (const auto& entry : hostile) {
        const std::string incoming = "out/incoming.tmp";
        ASSERT_EQ(entry.make(incoming), 0) << entry.name << ": " << std::strerror(errno);
        ASSERT_EQ(::rename(incoming.c_str(), ("out/" + entry.name).c_str()), 0) << entry.name;
    }
    Put("fits.txt", fits);
    Put("plain1.txt", Message("+3655", "first plain"));
    Put("plain2.txt", Message("+3666", "second plain"));

    ASSERT_TRUE(WaitFor([&] {
        for (const auto& entry : hostile) {
            if (!SetAside(entry.name)) return false;
        }
        return Deliveries("fits.txt") == 1 && Deliveries("plain1.txt") == 1 && Deliveries("plain2.txt") == 1 &&
               !MessagesWaiting();
    }, 15s)) << Log();

    for (const auto& entry : hostile) {
        EXPECT_TRUE(entry.kind(fs::symlink_status("failed/" + entry.name))) << entry.name << " changed its kind";
        EXPECT_EQ(Deliveries(entry.name), 0u) << entry.name;
    }
    // The link itself went aside; what it pointed to is where it was, as it was.
    EXPECT_EQ(fs::read_symlink("failed/link.txt"), fs::path(secretPath));
    EXPECT_EQ(ReadBytes("secret"), secret);
    EXPECT_EQ(ReadBytes("elsewhere"), elsewhere);
    EXPECT_EQ(fs::hard_link_count("elsewhere"), 2u);
    const std::string journal = ReadBytes("journal.jsonl");
    for (const char* leaked : {"TOP SECRET", "HARD LINKED", "INSIDE", "BBBB"}) {
        EXPECT_EQ(journal.find(leaked), std::string::npos) << leaked << " reached the journal";
    }
    ASSERT_EQ(RecordsOf("fits.txt").size(), 1u);
    EXPECT_EQ(RecordsOf("fits.txt")[0].at("text"), std::string(65536 - 9, 'F'));
    EXPECT_EQ(JournalProblems(), "");
    EXPECT_FALSE(watch.Saw("errorlog.$$$"));

    // Nothing it met, the pipe least of all, keeps it from stopping when asked.
    EXPECT_EQ(standin->Stop(), 0) << Log();
    EXPECT_FALSE(Exists("out/outbox.$$$"));
}

// ---------------------------------------------------------------------------------------------------------
// A file is taken only when its writer is done with it.

TEST_F(StandInTest, AFileWrittenInPlaceIsTakenWholeOnceItsWriterClosedItForGood) {
    auto standin = Start();
    // As an SMB client writes: the file created empty and closed, then opened again for the content.
    int fd = ::open("out/smb.txt", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    Pause(300ms);
    fd = ::open("out/smb.txt", O_WRONLY);
    ASSERT_GE(fd, 0) << "the empty file was taken before its writer came back: " << Log();
    const std::string head = "+3677\r\nfirst line\r\n";
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    // A message renamed in meanwhile is done when it appears, and does not wait for the other writer.
    Put("renamed.txt", Message("+3688", "renamed in"));
    // Longer than any quiet time: what keeps the file is that its writer still holds it open.
    Pause(1500ms);
    EXPECT_EQ(Deliveries("renamed.txt"), 1u) << Log();
    EXPECT_EQ(Deliveries("smb.txt"), 0u) << Log();
    EXPECT_TRUE(Exists("out/smb.txt")) << Log();

    const std::string tail = "second line\r\n";
    ASSERT_EQ(::write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    ::close(fd);
    ASSERT_TRUE(WaitFor([] { return !MessagesWaiting(); }, 10s)) << Log();
    const auto records = RecordsOf("smb.txt");
    ASSERT_EQ(records.size(), 1u) << Log();
    EXPECT_EQ(records[0].at("text"), "first line\nsecond line");
    EXPECT_FALSE(Present("failed/smb.txt"));
}

TEST_F(StandInTest, AFileWithoutItsLastLineEndWaitsAndIsGivenUpLater) {
    const std::string cut = "+3699\r\nthe writer died he";
    {
        auto standin = Start();
        Put("cut1.txt", cut);
        // Longer than a finished file would wait.
        Pause(1500ms);
        EXPECT_EQ(ReadBytes("out/cut1.txt"), cut) << Log();
        EXPECT_FALSE(Present("failed/cut1.txt"));
        EXPECT_EQ(standin->Stop(), 0) << Log();
    }
    EXPECT_EQ(ReadBytes("journal.jsonl"), "");

    // Found at start or written now, a cut file stays only as long as it was told to.
    auto standin = Start({"--give-up-after", "2"});
    Put("cut2.txt", cut);
    Pause(500ms);
    EXPECT_TRUE(Exists("out/cut2.txt")) << Log();
    ASSERT_TRUE(WaitFor([] { return SetAside("cut1.txt") && SetAside("cut2.txt"); }, 15s)) << Log();
    EXPECT_EQ(ReadBytes("failed/cut2.txt"), cut);
    EXPECT_EQ(ReadBytes("journal.jsonl"), "");
}

// ---------------------------------------------------------------------------------------------------------
// Exactly once across restarts.

TEST_F(StandInTest, ADeliveredFileFoundAgainAfterARestartIsRemovedWithoutASecondDelivery) {
    const std::string again = Message("+3610", "only once");
    WriteBytes("out/again.txt", again);
    WriteBytes("out/reused.txt", Message("+3620", "first of the name"));
    struct stat before {};
    ASSERT_EQ(::stat("out/again.txt", &before), 0);
    {
        auto standin = Start();
        ASSERT_TRUE(WaitFor([] { return !MessagesWaiting() && Records().size() == 2; }, 10s)) << Log();
        EXPECT_EQ(standin->Stop(), 0) << Log();
    }
    // As a crash between the record and the removal leaves it: the same name, bytes and time of writing.
    WriteBytes("out/again.txt", again);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, "out/again.txt", times, 0), 0);
    // A new message that was given an old name is another message.
    WriteBytes("out/reused.txt", Message("+3620", "second of the name"));

    CreationWatch watch(dir_ + "/out");
    auto standin = Start();
    Put("after.txt", Message("+3630", "after the restart"));
    ASSERT_TRUE(WaitFor([] { return !MessagesWaiting() && Deliveries("after.txt") == 1; }, 10s)) << Log();
    EXPECT_EQ(Deliveries("again.txt"), 1u) << Log();
    const auto reused = RecordsOf("reused.txt");
    ASSERT_EQ(reused.size(), 2u) << Log();
    EXPECT_EQ(reused[1].at("text"), "second of the name");
    EXPECT_EQ(JournalProblems(), "");
    EXPECT_FALSE(Present("failed/again.txt"));
    EXPECT_FALSE(watch.Saw("errorlog.$$$"));
}

TEST_F(StandInTest, AJournalLineCutByACrashIsRemovedAtStart) {
    {
        auto standin = Start();
        Put("before.txt", Message("+3640", "before the crash"));
        ASSERT_TRUE(WaitFor([] { return Deliveries("before.txt") == 1 && !MessagesWaiting(); }, 10s)) << Log();
        EXPECT_EQ(standin->Stop(), 0) << Log();
    }
    const std::string whole = ReadBytes("journal.jsonl");
    ASSERT_EQ(JournalProblems(), "");
    // The crash came halfway through the next record.
    const std::string next = SplitLines(whole).back();
    WriteBytes("journal.jsonl", whole + next.substr(0, next.size() / 2));

    auto standin = Start();
    Put("after1.txt", Message("+3650", "first after"));
    Put("after2.txt", Message("+3660", "second after"));
    ASSERT_TRUE(WaitFor([] { return Deliveries("after1.txt") == 1 && Deliveries("after2.txt") == 1 && !MessagesWaiting(); },
                        10s)) << Log();
    EXPECT_EQ(JournalProblems(), "");
    const std::string repaired = ReadBytes("journal.jsonl");
    EXPECT_EQ(repaired.substr(0, whole.size()), whole);
    const auto records = Records();
    ASSERT_EQ(records.size(), 3u) << Log();
    EXPECT_EQ(records[0].at("file"), "before.txt");
    EXPECT_EQ((std::set<std::string>{records[1].at("file"), records[2].at("file")}),
              (std::set<std::string>{"after1.txt", "after2.txt"}));
}

// ---------------------------------------------------------------------------------------------------------
// One bad file holds up nothing, and the server as a whole is not in error for it.

TEST_F(StandInTest, MessagesThatCannotGoOutAreSetAsideAndTheNextOnesFlow) {
    // The delivery program gets the text that many times: a text near the file size limit then makes an
    // argument list longer than the system takes.
    const std::string bigText(60000, 'x');
    const long systemLimit = std::min<long>(::sysconf(_SC_ARG_MAX), 6L * 1024 * 1024);
    std::vector<std::string> exec = {"--exec", WriteRecorder(), "{number}", "{text}"};
    for (long i = 0; i < systemLimit / static_cast<long>(bigText.size()) + 2; ++i) exec.push_back("{text}");

    CreationWatch watch(dir_ + "/out");
    auto standin = Start(exec);
    // So long that "<name>.reason" is more than a file name may be; unusable for lack of a number.
    const std::string longName = std::string(246, 'L') + ".txt";
    const std::string longBytes = "\r\nno number line\r\n";
    Put(longName, longBytes);
    Put("e2big.txt", Message("+3670", bigText));
    Put("dash.txt", Message("-1234567", "an option, not a number"));
    Put("next1.txt", Message("+3680", "next one"));
    Put("next2.txt", Message("+3690", "and the one after"));

    const auto shortened = [&]() -> std::string {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("failed", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(std::string(20, 'L'), 0) == 0 && !name.ends_with(".reason") && Present("failed/" + name + ".reason")) {
                return name;
            }
        }
        return {};
    };
    ASSERT_TRUE(WaitFor([&] {
        return Received().size() == 2 && SetAside("e2big.txt") && SetAside("dash.txt") && !shortened().empty() &&
               !MessagesWaiting();
    }, 15s)) << Log() << "received " << Received().size();

    using Pairs = std::vector<std::pair<std::string, std::string>>;
    auto received = Received();
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (Pairs{{"+3680", "next one"}, {"+3690", "and the one after"}}));
    EXPECT_EQ(ReadBytes("failed/" + shortened()), longBytes);
    EXPECT_FALSE(Present("out/" + longName));
    EXPECT_FALSE(watch.Saw("errorlog.$$$"));
}

TEST_F(StandInTest, ADeliveredFileThatCannotBeRemovedIsNeverDeliveredAgain) {
    if (!CanServeAsNobody()) GTEST_SKIP() << "needs root and /usr/bin/setpriv to own a file the stand-in cannot remove";
    ServeAsNobody();
    CreationWatch watch(dir_ + "/out");
    {
        auto standin = Start({}, {.AsNobody = true});
        Put("kept.txt", Message("+3611", "cannot be removed"), 0);
        Put("next.txt", Message("+3622", "can be removed"), kNobody);
        ASSERT_TRUE(WaitFor([] { return Deliveries("kept.txt") >= 1 && Deliveries("next.txt") == 1 && !Exists("out/next.txt"); },
                            10s)) << Log();
        // Time for retries, which must not deliver it again.
        Pause(1500ms);
        EXPECT_EQ(Deliveries("kept.txt"), 1u) << Log();
        EXPECT_TRUE(Exists("out/kept.txt"));
        EXPECT_EQ(standin->Stop(), 0) << Log();
    }
    auto standin = Start({}, {.AsNobody = true});
    Put("third.txt", Message("+3633", "after the restart"), kNobody);
    ASSERT_TRUE(WaitFor([] { return Deliveries("third.txt") == 1 && !Exists("out/third.txt"); }, 10s)) << Log();
    // Long enough for a file found at start to be taken.
    Pause(1500ms);
    EXPECT_EQ(Deliveries("kept.txt"), 1u) << Log();
    EXPECT_FALSE(Present("failed/kept.txt"));
    EXPECT_EQ(JournalProblems(), "");
    EXPECT_FALSE(watch.Saw("errorlog.$$$"));
}

// ---------------------------------------------------------------------------------------------------------
// The delivery program.

TEST_F(StandInTest, ADeliveryProgramThatCannotRunIsASetupError) {
    WriteBytes("not-executable", "#!/bin/sh\nexit 0\n");
    fs::create_directory("a-folder");
    for (const std::string& program : {dir_ + "/missing", std::string("vornik-no-such-program"), dir_ + "/not-executable",
                                      dir_ + "/a-folder"}) {
        auto standin = Spawn({"--exec", program, "{number}", "{text}"});
        EXPECT_EQ(standin->EndWithin(5s), std::optional<int>(2)) << program << "\n" << Log();
        EXPECT_FALSE(Exists("out/outbox.$$$")) << program;
        fs::remove("out/outbox.$$$");
    }
}

TEST_F(StandInTest, TheDeliveryProgramGetsNoInputAUtf8LocaleAndTheTextIntact) {
    const std::string script = "readlink /proc/self/fd/0 > \"$0/stdin\"; cat > \"$0/input\"; "
                               "locale charmap > \"$0/charmap\" 2>/dev/null; printf '%s' \"$2\" > \"$0/text\"; "
                               "printf '%s' \"$1\" > \"$0/number\"";
    auto standin = Start({"--exec", "/bin/sh", "-c", script, dir_, "{number}", "{text}"}, {.WithoutLocale = true});
    const std::string text = "Árvíztűrő tükörfúrógép: ŐŰ őű!\nmásodik sor";
    Put("accents.txt", Message("+3630123", "Árvíztűrő tükörfúrógép: ŐŰ őű!\r\nmásodik sor"));
    ASSERT_TRUE(WaitFor([] { return Exists("number") && !MessagesWaiting(); }, 10s)) << Log();
    EXPECT_EQ(ReadBytes("number"), "+3630123");
    EXPECT_EQ(ReadBytes("text"), text);
    EXPECT_EQ(ReadBytes("stdin"), "/dev/null\n");
    EXPECT_EQ(ReadBytes("input"), "");
    EXPECT_EQ(ReadBytes("charmap"), "UTF-8\n");
}

// ---------------------------------------------------------------------------------------------------------
// Life cycle.

TEST_F(StandInTest, EachStopSignalEndsItCleanly) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        auto standin = Start();
        EXPECT_EQ(standin->Stop(signal), 0) << strsignal(signal) << "\n" << Log();
        EXPECT_FALSE(Exists("out/outbox.$$$")) << strsignal(signal);
        fs::remove("out/outbox.$$$");
    }
}

TEST_F(StandInTest, AStopRightAfterStartNeverLeavesTheMarker) {
    for (int run = 0; run < 20; ++run) {
        CreationWatch watch(dir_ + "/out");
        auto standin = Spawn();
        // Half the stops the moment the marker appears, the others at moments spread over the start.
        if (run % 2 == 0) {
            watch.WaitFor("outbox.$$$", 5000ms);
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(300 * run));
        }
        const int status = standin->Stop();
        ASSERT_NE(status, -1) << "run " << run << " did not stop\n" << Log();
        ASSERT_FALSE(Exists("out/outbox.$$$")) << "run " << run << " ended with status " << status << "\n" << Log();
    }
}

TEST_F(StandInTest, AMarkerRemovedByHandIsRestoredAndStillGuardsTheOutbox) {
    auto standin = Start();
    fs::remove("out/outbox.$$$");
    ASSERT_TRUE(WaitFor([] { return Exists("out/outbox.$$$"); }, 10s)) << Log();
    auto second = Spawn();
    EXPECT_EQ(second->EndWithin(5s), std::optional<int>(3)) << Log();
    Put("after.txt", Message("+3640", "still served"));
    EXPECT_TRUE(WaitFor([] { return Deliveries("after.txt") == 1; }, 10s)) << Log();
}

TEST_F(StandInTest, AnOutboxRemovedAndMadeAgainIsServedAgain) {
    auto standin = Start();
    fs::remove_all("out");
    Pause(1500ms);
    ASSERT_TRUE(standin->Running()) << "it gave up while the outbox was gone\n" << Log();
    fs::create_directory("out");
    ASSERT_TRUE(WaitFor([] { return Exists("out/outbox.$$$"); }, 10s)) << Log();
    Put("fresh.txt", Message("+3650", "into the new outbox"));
    ASSERT_TRUE(WaitFor([] { return Deliveries("fresh.txt") == 1 && !MessagesWaiting(); }, 10s)) << Log();
    EXPECT_EQ(standin->Stop(), 0) << Log();
    EXPECT_FALSE(Exists("out/outbox.$$$"));
}

TEST_F(StandInTest, EveryLineItPrintsStartsWithItsTime) {
    fs::create_directory("journal.jsonl");
    {
        auto standin = Start();
        Put("good.txt", Message("+3660", "good"));
        ASSERT_TRUE(WaitFor([] { return Exists("out/errorlog.$$$"); }, 10s)) << Log();
        fs::remove("journal.jsonl");
        Put("broken.txt", "\r\nno number\r\n");
        ASSERT_TRUE(WaitFor([] { return !MessagesWaiting() && !Exists("out/errorlog.$$$"); }, 15s)) << Log();
        auto second = Spawn();
        EXPECT_EQ(second->EndWithin(5s), std::optional<int>(3)) << Log();
        EXPECT_EQ(standin->Stop(), 0) << Log();
    }
    // The refusals at start too: an outbox that is no folder, and a wrong command line.
    WriteBytes("not-a-folder", "");
    const std::pair<std::vector<std::string>, int> refusals[] = {
        {{VORNIK_STANDIN, dir_ + "/not-a-folder"}, 2},
        {{VORNIK_STANDIN, dir_ + "/out", "--give-up-after", "soon"}, 64},
    };
    for (const auto& [argv, status] : refusals) {
        logs_.push_back(dir_ + "/standin-" + std::to_string(logs_.size() + 1) + ".log");
        Server refused(argv, logs_.back(), false);
        EXPECT_EQ(refused.EndWithin(5s), std::optional<int>(status)) << Log();
    }

    const auto lines = PrintedLines();
    // Start, trouble, recovery, delivery, setting aside, refusal, stop and the two refusals at start.
    EXPECT_GE(lines.size(), 9u) << Log();
    for (const auto& line : lines) EXPECT_TRUE(StartsWithTime(line)) << Shown(line, 200);
}

// ---------------------------------------------------------------------------------------------------------
// The journal.

TEST_F(StandInTest, JournalRecordsAreUtf8JsonWhateverTheFileName) {
    struct Case {
        std::string name;  // as it stands on the disk
        std::string file;  // as the journal gives it
    };
    const Case cases[] = {
        {"PC\xF5" "01.txt", "PC\xC5\x91" "01.txt"},      // Windows-1250 "ő", as a Windows share names it
        {"Kov\xC3\xA1" "cs.txt", "Kov\xC3\xA1" "cs.txt"},  // UTF-8 already
        {"quote\"and\\back.txt", "quote\"and\\back.txt"},
        {"control\x01.txt", "control\x01.txt"},
    };
    auto standin = Start();
    std::map<std::string, std::size_t> sizes;
    for (const auto& c : cases) {
        const std::string bytes = Message("+3670", "for " + c.file);
        Put(c.name, bytes);
        sizes[c.file] = bytes.size();
    }
    ASSERT_TRUE(WaitFor([&] { return !MessagesWaiting() && SplitLines(ReadBytes("journal.jsonl")).size() == std::size(cases); },
                        10s)) << Log();
    EXPECT_EQ(JournalProblems(), "");
    for (const auto& c : cases) {
        const auto records = RecordsOf(c.file);
        ASSERT_EQ(records.size(), 1u) << Shown(c.file) << "\n" << Log();
        const auto& record = records[0];
        for (const char* field : {"time", "file", "size", "written", "sum", "number", "text"}) {
            EXPECT_EQ(record.count(field), 1u) << field << " of " << Shown(c.file);
        }
        if (record.count("size")) {
            EXPECT_EQ(record.at("size"), std::to_string(sizes[c.file])) << Shown(c.file);
        }
        EXPECT_EQ(record.at("text"), "for " + c.file);
        EXPECT_EQ(record.at("number"), "+3670");
    }
}

TEST_F(StandInTest, AJournalThatCannotBeWrittenMarksTheOutboxUntilItCan) {
    WriteBytes("out/errorlog.$$$", "left by an earlier run\n");
    fs::create_directory("journal.jsonl");
    CreationWatch watch(dir_ + "/out");
    {
        auto standin = Start();
        // Whether or not it looks at the journal before a message comes, it must not say the trouble is over.
        Pause(1500ms);
        Put("held.txt", Message("+3680", "held back"));
        ASSERT_TRUE(WaitFor([] { return StartsWithTime(ReadBytes("out/errorlog.$$$")); }, 10s)) << Log();
        // Retries come and fail: the marker stands all along.
        Pause(1500ms);
        EXPECT_TRUE(Exists("out/errorlog.$$$"));
        EXPECT_LE(watch.Creations("errorlog.$$$"), 1) << "the error marker came and went\n" << Log();
        for (const auto& line : PrintedLines()) EXPECT_EQ(line.find("recovered"), std::string::npos) << line;
        EXPECT_TRUE(Exists("out/held.txt"));
        EXPECT_FALSE(Present("failed/held.txt"));

        fs::remove("journal.jsonl");
        ASSERT_TRUE(WaitFor([] { return !Exists("out/errorlog.$$$") && !MessagesWaiting(); }, 15s)) << Log();
        EXPECT_EQ(Deliveries("held.txt"), 1u) << Log();
        EXPECT_EQ(standin->Stop(), 0) << Log();
    }
    // An error marker found at start was left by an earlier run, and says nothing of this one.
    WriteBytes("out/errorlog.$$$", "left by an earlier run\n");
    auto standin = Start();
    EXPECT_TRUE(WaitFor([] { return !Exists("out/errorlog.$$$"); }, 5s)) << Log();
}

TEST_F(StandInTest, ItNeverSaysAMarkerIsGoneWhileItStands) {
    if (!CanServeAsNobody()) GTEST_SKIP() << "needs root and /usr/bin/setpriv to own markers the stand-in cannot remove";
    ServeAsNobody();
    // Both markers are root's: the stand-in may write them, but not remove them.
    for (const char* marker : {"out/outbox.$$$", "out/errorlog.$$$"}) {
        WriteBytes(marker, "");
        fs::permissions(marker, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    }
    fs::create_directory("journal.jsonl");
    auto standin = Spawn({}, {.AsNobody = true});
    Put("held.txt", Message("+3690", "held back"), kNobody);
    ASSERT_TRUE(WaitFor([] { return !ReadBytes("out/errorlog.$$$").empty(); }, 10s)) << Log();
    fs::remove("journal.jsonl");
    ASSERT_TRUE(WaitFor([] { return Deliveries("held.txt") == 1 && !MessagesWaiting(); }, 15s)) << Log();
    Pause(500ms);
    standin->Stop();
    ASSERT_TRUE(Exists("out/outbox.$$$") && Exists("out/errorlog.$$$"));

    for (const auto& line : PrintedLines()) {
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const bool aboutMarker = lower.find("marker") != std::string::npos || lower.find("$$$") != std::string::npos;
        const bool denied = lower.find("not") != std::string::npos || lower.find("fail") != std::string::npos ||
                            lower.find("unable") != std::string::npos;
        EXPECT_EQ(lower.find("recovered"), std::string::npos) << line;
        EXPECT_FALSE(aboutMarker && lower.find("removed") != std::string::npos && !denied) << line;
    }
}

}  // namespace
}  // namespace vornik::tools
