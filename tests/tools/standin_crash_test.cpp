// vornik-standin killed (SIGKILL, no chance to tidy up) at random moments while it works through the outbox,
// and started again each time, as a power cut or an OOM kill would leave it. Whatever moment the kill hits,
// each message must end up in the journal exactly once with its own number and text, every journal line must
// stay one whole JSON record of valid UTF-8, and nothing may be set aside as failed: the kills damage nothing
// that a restart cannot mend.
//
// The random moments come from a seed that each failure prints; VORNIK_CRASH_SEED=<seed> repeats a run.
#include "check_helpers.h"
#include "dispatch/outbox_contract.h"
#include "json_line.h"
#include "message_file.h"
#include "process.h"
#include "store/cp1250.h"
#include "support/start_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornik::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A message of the test: the file it is in, and what the journal must say of it.
struct Message {
    std::string File;
    std::string Number;  // the file's first line, also its UTF-8
    std::string Text;    // UTF-8, line breaks as LF
};

// Accented text (Windows-1250 in the file, UTF-8 in the journal), characters JSON must escape, and now and
// then a second line: every message's text differs, so a record can only match its own message.
Message MessageOf(const std::string& station, int n) {
    std::string text = "Üzenet " + std::to_string(n) + ": árvíztűrő tükörfúrógép, \"idézet\" \\ / 100%";
    if (n % 5 == 0) text += "\nmásodik sor\tŐŰ";
    return {station + std::to_string(n) + ".txt", "+3630" + std::to_string(1000000 + n), text};
}

std::string FileBytes(const Message& message) {
    std::string text = message.Text;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.replace(at, 1, "\r\n");
    }
    return dispatch::MessageFileContent(message.Number, store::Cp1250FromUtf8(text).value());
}

// Writes a message under a private name and renames it in: the outbox only ever holds whole messages, as
// the client's own writes leave it.
bool Place(const std::string& outbox, const Message& message) {
    const std::string bytes = FileBytes(message);
    const std::string temporary = outbox + "/" + message.File.substr(0, message.File.size() - 4) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && written && ::rename(temporary.c_str(), (outbox + "/" + message.File).c_str()) == 0;
}

std::size_t MessageFilesIn(const std::string& dir, std::vector<std::string>* names = nullptr) {
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!tools::IsMessageFileName(name)) continue;
        ++count;
        if (names && names->size() < 10) names->push_back(name);
    }
    return count;
}

// True when process `pid` holds a flock() on `file`. Read from /proc/locks, so that looking takes no lock
// that the stand-in could find taken and stop on.
bool HoldsFlock(pid_t pid, const std::string& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return false;
    std::ifstream locks("/proc/locks");
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF": the owner's pid, then device:inode.
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, owner, where;
        fields >> number >> kind >> mode >> access >> owner >> where;
        if (kind == "FLOCK" && owner == std::to_string(pid) &&
            where.size() > std::to_string(info.st_ino).size() &&
            where.ends_with(":" + std::to_string(info.st_ino))) {
            return true;
        }
    }
    return false;
}

std::uintmax_t SizeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
}

// One stand-in run that the test can kill outright.
class StandInRun {
public:
    StandInRun(std::vector<std::string> argv, const std::string& outputFile)
        : pid_(Spawn(std::move(argv), outputFile)), output_(outputFile) {}
    ~StandInRun() {
        if (pid_ > 0) Kill();
    }
    StandInRun(const StandInRun&) = delete;
    StandInRun& operator=(const StandInRun&) = delete;

    // True while it runs; once it ended by itself, `Ended` tells how.
    bool Running() {
        if (pid_ <= 0) return false;
        const auto ending = ReapIfEnded(pid_);
        if (!ending) return true;
        ended_ = ending->Told();
        pid_ = -1;
        return false;
    }
    const std::string& Ended() const { return ended_; }

    // SIGKILL: no handler runs, no buffer is flushed, the marker stays behind.
    void Kill() {
        ::kill(pid_, SIGKILL);
        End();
    }
    // SIGTERM, the clean stop; gives the exit status, or -1 when it did not exit.
    int Stop() {
        ::kill(pid_, SIGTERM);
        return End().Status;
    }
    const std::string& Output() const { return output_; }
    pid_t Pid() const { return pid_; }

private:
    Ending End() {
        const Ending ending = Reap(pid_);
        ended_ = ending.Told();
        pid_ = -1;
        return ending;
    }

    pid_t pid_ = -1;
    std::string output_;
    std::string ended_;
};

class StandInCrashTest : public test::StartDirTest {
protected:
    void SetUp() override {
        StartDirTest::SetUp();
        fs::create_directory("out");
        outbox_ = dir_ + "/out";
        journal_ = dir_ + "/journal.jsonl";
        if (const char* fixed = std::getenv("VORNIK_CRASH_SEED")) {
            seed_ = static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
        } else {
            seed_ = std::random_device{}();
        }
        random_.seed(seed_);
    }

    std::unique_ptr<StandInRun> Start() {
        ++runs_;
        return std::make_unique<StandInRun>(std::vector<std::string>{VORNIK_STANDIN, outbox_, "--journal", journal_},
                                            dir_ + "/standin" + std::to_string(runs_) + ".log");
    }

    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // The end of a log: enough to see how a run ended without burying the failure.
    static std::string Tail(const std::string& path) {
        const std::string bytes = ReadBytes(path);
        return bytes.size() <= 2000 ? bytes : "..." + bytes.substr(bytes.size() - 2000);
    }

    // Waits until the run is at work: it wrote to the journal, or it removed message files (those that an
    // earlier run recorded but was killed before removing need no new record). False when it ended first or
    // `limit` passed.
    bool UntilAtWork(StandInRun& run, std::uintmax_t journalFrom, std::size_t filesFrom,
                     std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        struct stat looked {};
        ::stat(outbox_.c_str(), &looked);
        while (Clock::now() < deadline) {
            if (SizeOf(journal_) > journalFrom) return true;
            // The outbox's listing is read only when the folder changed: reading thousands of names every
            // half millisecond would slow the stand-in down.
            struct stat now {};
            if (::stat(outbox_.c_str(), &now) == 0 && (now.st_mtim.tv_sec != looked.st_mtim.tv_sec ||
                                                        now.st_mtim.tv_nsec != looked.st_mtim.tv_nsec)) {
                looked = now;
                if (MessageFilesIn(outbox_) < filesFrom) return true;
            }
            if (!run.Running()) return false;
            std::this_thread::sleep_for(500us);
        }
        return false;
    }

    // Kills the run; a run that ended before its kill is a problem, told with its log. Gives whether the
    // kill met it running.
    bool KillRun(StandInRun& run, Problems& problems) {
        if (!run.Running()) {
            problems.Add("run " + std::to_string(runs_) + " " + run.Ended() + " before its kill: " +
                         Tail(run.Output()));
            return false;
        }
        run.Kill();
        ++kills_;
        return true;
    }

    // The last run, left to finish: every message delivered, then the clean stop.
    void Finish(Problems& problems) {
        auto run = Start();
        // Only a run that holds the marker has its signal handlers, and only then is SIGTERM a clean stop.
        if (!test::WaitFor([&] { return !run->Running() || HoldsFlock(run->Pid(), outbox_ + "/outbox.$$$"); }, 10s)) {
            problems.Add("the last run did not take the outbox's marker in 10 s: " + Tail(run->Output()));
        }
        const bool emptied = test::WaitFor([this] { return MessageFilesIn(outbox_) == 0; }, 40s);
        if (!emptied) {
            std::vector<std::string> left;
            const std::size_t count = MessageFilesIn(outbox_, &left);
            std::string names;
            for (const auto& name : left) names += " " + name;
            problems.Add("the last run left " + std::to_string(count) + " message file(s) in the outbox:" + names +
                         "\n" + Tail(run->Output()));
        }
        if (fs::exists(outbox_ + "/errorlog.$$$")) {
            problems.Add("the outbox is in error: " + Shown(ReadBytes(outbox_ + "/errorlog.$$$")));
        }
        if (!run->Running()) {
            problems.Add("the last run " + run->Ended() + ": " + Tail(run->Output()));
            return;
        }
        const int status = run->Stop();
        if (status != 0) problems.Add("the last run's clean stop gave " + std::to_string(status));
        if (fs::exists(outbox_ + "/outbox.$$$")) problems.Add("the clean stop left the marker behind");
    }

    // Every message once in the journal, with its own file name, number and text; every line a whole JSON
    // record; the outbox without message files; nothing set aside.
    void CheckDelivered(const std::vector<Message>& messages) {
        std::map<std::string, const Message*> byNumber;
        for (const auto& message : messages) byNumber[message.Number] = &message;

        Problems lines;
        Problems records;
        std::map<std::string, int> times;
        const std::string journal = ReadBytes(journal_);
        std::size_t start = 0;
        int lineNumber = 0;
        for (std::size_t end; start < journal.size(); start = end + 1) {
            end = journal.find('\n', start);
            ++lineNumber;
            if (end == std::string::npos) {
                lines.Add("the journal ends in a cut line " + std::to_string(lineNumber) + ": " +
                          Shown(journal.substr(start)));
                break;
            }
            const std::string line = journal.substr(start, end - start);
            JsonMembers fields;
            if (const std::string problem = JsonLineProblem(line, fields); !problem.empty()) {
                lines.Add("line " + std::to_string(lineNumber) + " is no JSON record (" + problem + "): " + Shown(line));
                continue;
            }
            const auto message = byNumber.find(fields["number"]);
            if (message == byNumber.end()) {
                records.Add("line " + std::to_string(lineNumber) + " is the record of no message of the test: " +
                            Shown(line));
                continue;
            }
            ++times[message->first];
            const Message& expected = *message->second;
            if (fields["text"] != expected.Text || fields["file"] != expected.File) {
                records.Add("line " + std::to_string(lineNumber) + " has the number of " + expected.File +
                            " with another file name or text: " + Shown(line));
            }
        }
        int lost = 0;
        int repeated = 0;
        for (const auto& message : messages) {
            const int count = times[message.Number];
            if (count == 1) continue;
            (count == 0 ? lost : repeated) += 1;
            records.Add(message.File + " (" + message.Number + ") is in the journal " + std::to_string(count) +
                        " time(s)");
        }
        EXPECT_TRUE(lines.Empty()) << lines;
        EXPECT_TRUE(records.Empty()) << lost << " message(s) lost, " << repeated
                                     << " delivered more than once, of " << messages.size() << "; " << records;

        std::vector<std::string> left;
        EXPECT_EQ(MessageFilesIn(outbox_, &left), 0u) << "first of them: " << ::testing::PrintToString(left);
        std::vector<std::string> failed;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir_ + "/failed", ec)) {
            const std::string name = entry.path().filename().string();
            if (failed.size() < 10) {
                failed.push_back(name + (name.size() > 7 && name.ends_with(".reason")
                                             ? ": " + Shown(ReadBytes(entry.path().string()))
                                             : ""));
            }
        }
        EXPECT_TRUE(failed.empty()) << "set aside: " << ::testing::PrintToString(failed);
    }

    std::string outbox_;
    std::string journal_;
    unsigned seed_ = 0;
    std::mt19937 random_;
    int runs_ = 0;
    int kills_ = 0;
};

TEST_F(StandInCrashTest, ABacklogKilledAtRandomMomentsIsDeliveredExactlyOnce) {
    SCOPED_TRACE("seed " + std::to_string(seed_) + " (VORNIK_CRASH_SEED=" + std::to_string(seed_) + " repeats it)");
    constexpr int kBacklog = 3000;
    constexpr int kRefill = 1000;
    constexpr int kKillsWhileDelivering = 32;
    constexpr int kMostRuns = 70;
    std::vector<Message> messages;
    auto place = [&](int count) {
        for (int i = 0; i < count; ++i) {
            messages.push_back(MessageOf("PC01", static_cast<int>(messages.size()) + 1));
            if (!Place(outbox_, messages.back())) return false;
        }
        return true;
    };
    ASSERT_TRUE(place(kBacklog)) << messages.back().File << ": " << std::strerror(errno);

    Problems runs;
    int whileDelivering = 0;
    int longestPause = 15000;  // microseconds from setting to work to the kill
    for (int k = 0; whileDelivering < kKillsWhileDelivering && k < kMostRuns && runs.Empty(); ++k) {
        const bool early = k % 5 == 0;
        if (!early && MessageFilesIn(outbox_) == 0) {
            // A stand-in quicker than these kills has emptied the backlog: a new one, so that each kill
            // still meets a run with work in hand.
            ASSERT_TRUE(place(kRefill)) << messages.back().File << ": " << std::strerror(errno);
        }
        const std::uintmax_t journalBefore = SizeOf(journal_);
        const std::size_t waiting = MessageFilesIn(outbox_);
        auto run = Start();
        if (early) {
            // While it starts: taking over the marker of the killed run, reading and mending the journal,
            // listing the outbox.
            std::this_thread::sleep_for(std::chrono::milliseconds(Between(0, 60)));
            KillRun(*run, runs);
            continue;
        }
        // While it delivers: soon after it set to work, so that the kills are spread over the backlog, and
        // now and then later into the run.
        if (!UntilAtWork(*run, journalBefore, waiting, 15s)) {
            if (run->Running()) {
                runs.Add("run " + std::to_string(runs_) + " did nothing in 15 s while " + std::to_string(waiting) +
                         " message file(s) waited: " + Tail(run->Output()));
            }
            KillRun(*run, runs);
            break;
        }
        const int longest = Between(0, 9) == 0 ? 7 * longestPause : longestPause;
        std::this_thread::sleep_for(std::chrono::microseconds(Between(0, longest)));
        if (!KillRun(*run, runs)) break;
        if (MessageFilesIn(outbox_) > 0) {
            ++whileDelivering;
        } else {
            // The run emptied the outbox before its kill: this stand-in is quick, and the pauses shorten.
            longestPause = std::max(1000, longestPause / 2);
        }
    }
    Finish(runs);
    std::printf("%d runs, %d killed, %d of them while delivering with messages still waiting; %zu messages\n",
                runs_, kills_, whileDelivering, messages.size());
    EXPECT_TRUE(runs.Empty()) << runs;
    EXPECT_GE(whileDelivering, kKillsWhileDelivering) << "kills that met a run delivering with messages left";
    CheckDelivered(messages);
}

TEST_F(StandInCrashTest, MessagesArrivingWhileItIsKilledAreDeliveredExactlyOnce) {
    SCOPED_TRACE("seed " + std::to_string(seed_) + " (VORNIK_CRASH_SEED=" + std::to_string(seed_) + " repeats it)");
    constexpr int kMessages = 1000;
    constexpr int kLeastKills = 20;
    std::vector<Message> messages;
    for (int n = 1; n <= kMessages; ++n) messages.push_back(MessageOf("PC02", n));

    // Messages arrive as clients put them in: whole, by rename, in bursts (a group send) with pauses between,
    // whether a stand-in runs at that moment or not. The bursts keep a run busy for much of its short life,
    // so that many kills meet it delivering.
    std::atomic<bool> writing{true};
    std::atomic<int> unplaced{0};
    std::thread writer([&, seed = seed_ + 1] {
        std::mt19937 pace(seed);
        auto between = [&pace](int low, int high) { return std::uniform_int_distribution<int>(low, high)(pace); };
        for (std::size_t next = 0; next < messages.size();) {
            for (int burst = between(1, 40); burst > 0 && next < messages.size(); --burst) {
                if (!Place(outbox_, messages[next++])) ++unplaced;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(between(0, 250)));
        }
        writing = false;
    });

    Problems runs;
    while ((writing || kills_ < kLeastKills) && runs.Empty()) {
        auto run = Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(Between(0, 400)));
        KillRun(*run, runs);
    }
    writer.join();
    ASSERT_EQ(unplaced, 0);
    Finish(runs);
    std::printf("%d runs, %d killed; %d messages\n", runs_, kills_, kMessages);
    EXPECT_TRUE(runs.Empty()) << runs;
    CheckDelivered(messages);
}

}  // namespace
}  // namespace vornik::test
