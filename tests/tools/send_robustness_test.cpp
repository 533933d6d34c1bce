// vornik-send as scripts really run it: killed at any moment, and started by several scripts at once on one
// start directory. Whatever happens, the SMS server must only ever find whole messages in the outbox, no
// waiting message may be overwritten, the settings file must always be readable, and every send reported as
// done must have its line in the day's log.
#include "check_helpers.h"
#include "platform/system.h"
#include "process.h"
#include "support/start_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vornik::dispatch {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::Ending;
using test::Gate;
using test::Problems;
using test::Reap;
using test::Shown;
using test::Spawn;
using test::SpawnOptions;

// Why the settings file's bytes are not whole settings for the outbox "out\"; empty when they are.
std::string SettingsProblem(const std::string& bytes) {
    const std::string head = "out\\\r\n";
    if (bytes.empty()) return "empty";
    if (bytes.rfind(head, 0) != 0) return "no outbox line";
    const std::string rest = bytes.substr(head.size());
    if (rest.size() < 3 || !rest.ends_with("\r\n")) return "no whole counter line";
    const std::string counter = rest.substr(0, rest.size() - 2);
    if (!std::all_of(counter.begin(), counter.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return "counter line is not a number";
    }
    return {};
}

class SendRobustnessTest : public test::StartDirTest {
protected:
    void SetUp() override {
        StartDirTest::SetUp();
        fs::create_directory("out");
        WriteBytes("out/outbox.$$$", "");
        WriteBytes("sendcfg.txt", "out\\\r\n0\r\n");
        station_ = platform::ComputerName();
    }

    std::vector<std::string> Sender(std::vector<std::string> args) const {
        args.insert(args.begin(), {VORNIK_SEND, "--dir", dir_});
        return args;
    }

    // The outbox's message files by name. Files of other names are leftovers the server never takes.
    std::map<std::string, std::string> MessageFiles(Problems& problems) const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator("out")) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".txt") continue;
            const std::string stem = entry.path().stem().string();
            const bool numbered = stem.size() > station_.size() && stem.rfind(station_, 0) == 0 &&
                                  std::all_of(stem.begin() + station_.size(), stem.end(),
                                              [](char c) { return c >= '0' && c <= '9'; });
            if (!numbered) {
                problems.Add("a message file of a name the program never gives: " + name);
            }
            files[name] = ReadBytes(entry.path().string());
        }
        return files;
    }

    // The lines of the day's logs (two, should the test run over midnight), each without its CR LF.
    static std::vector<std::string> LogLines(Problems& problems) {
        std::vector<std::string> lines;
        for (const auto& entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("sent", 0) != 0 || entry.path().extension() != ".txt") continue;
            const std::string bytes = ReadBytes(entry.path().string());
            std::size_t start = 0;
            for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
                lines.push_back(bytes.substr(start, end - start));
            }
            if (start != bytes.size()) problems.Add(name + " ends in a part of a line: " + Shown(bytes.substr(start)));
        }
        return lines;
    }

    static void RemoveLogs() {
        std::vector<fs::path> logs;
        for (const auto& entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("sent", 0) == 0 && entry.path().extension() == ".txt") logs.push_back(entry.path());
        }
        for (const auto& log : logs) fs::remove(log);
    }

    std::string station_;
};

// ---------------------------------------------------------------------------------------------------------
// Killed part-way through a group send

// Every run sends its own text, so that each file tells which run wrote it: a file rewritten by a later run
// cannot pass for the one that was there.
std::string TextOfRun(int run) {
    std::string text = "Run " + std::to_string(run) + ": ";
    const std::string filler = "Holnap reggel 8-kor gyules a nagyteremben, kerem pontosan erkezzenek. ";
    while (text.size() < 160) text += filler;
    text.resize(160);
    return text;
}

class KilledGroupSend : public SendRobustnessTest {
protected:
    static constexpr int kMembers = 1000;

    void SetUp() override {
        SendRobustnessTest::SetUp();
        std::string members;
        for (int i = 0; i < kMembers; ++i) {
            const std::string phone = "+3620" + std::to_string(1000000 + i);
            members += "Tag " + std::to_string(i) + ";" + phone + "\r\n";
            member_[phone] = i;
        }
        WriteBytes("G.grp", members);
        WriteBytes("grpnames.grp", "G\r\n");
    }

    pid_t StartRun(int run) {
        text_[TextOfRun(run)] = run;
        return Spawn(Sender({"--group", "G", TextOfRun(run)}), dir_ + "/sender.out");
    }

    // Checks everything a run, killed or not, must leave behind, and takes its new files into `seen_`.
    void CheckAfter(int run, const Ending& ending) {
        SCOPED_TRACE("after run " + std::to_string(run) + (ending.Killed ? " (killed)" : " (completed)"));
        const bool completed = !ending.Killed;
        if (completed) {
            EXPECT_EQ(ending.Status, 0) << ReadBytes(dir_ + "/sender.out");
        }

        Problems problems;
        const auto files = MessageFiles(problems);
        std::vector<int> ofThisRun(kMembers, 0);
        for (const auto& [name, bytes] : files) {
            if (auto earlier = seen_.find(name); earlier != seen_.end()) {
                if (earlier->second != bytes) {
                    problems.Add(name + " was overwritten: " + Shown(earlier->second) + " became " + Shown(bytes));
                }
                continue;
            }
            const std::size_t end = bytes.find("\r\n");
            const auto member = end == std::string::npos ? member_.end() : member_.find(bytes.substr(0, end));
            const std::string text = end == std::string::npos ? "" : bytes.substr(end + 2);
            const bool endsWhole = text.ends_with("\r\n");
            const auto writer = endsWhole ? text_.find(text.substr(0, text.size() - 2)) : text_.end();
            if (member == member_.end() || writer == text_.end()) {
                // Told once: later runs only have to leave it as it is.
                problems.Add(name + " is not a whole message: " + Shown(bytes));
                seen_[name] = bytes;
                continue;
            }
            if (writer->second == run) ++ofThisRun[member->second];
            seen_[name] = bytes;
        }
        for (const auto& [name, bytes] : seen_) {
            if (!files.contains(name)) problems.Add(name + " was waiting in the outbox and is gone");
        }
        if (completed) {
            for (int i = 0; i < kMembers; ++i) {
                if (ofThisRun[i] != 1) {
                    problems.Add("member " + std::to_string(i) + " got " + std::to_string(ofThisRun[i]) +
                                 " message(s) from the completed run");
                }
            }
        }
        EXPECT_TRUE(problems.Empty()) << problems;

        ASSERT_TRUE(Exists("sendcfg.txt")) << "the settings file is gone";
        const std::string settings = ReadBytes("sendcfg.txt");
        EXPECT_EQ(SettingsProblem(settings), "") << Shown(settings);

        Problems logProblems;
        for (const auto& line : LogLines(logProblems)) {
            const bool whole = std::any_of(text_.begin(), text_.end(), [&](const auto& text) {
                return line.ends_with("; G; ; " + text.first);
            });
            if (!whole) logProblems.Add("a log line that is no whole record: " + Shown(line));
        }
        EXPECT_TRUE(logProblems.Empty()) << logProblems;
    }

    std::map<std::string, int> member_;   // phone -> member
    std::map<std::string, int> text_;     // text -> the run that sent it
    std::map<std::string, std::string> seen_;  // every message file so far, as it was first seen
};

TEST_F(KilledGroupSend, AtAnyMomentLeavesOnlyWholeMessagesAndOverwritesNone) {
    // Two complete runs first: whole files for every member, and the length of a run, over which the kills
    // are spread (the shorter one, as the first may pay for a cold start).
    Clock::duration fullRun = Clock::duration::max();
    int run = 0;
    for (; run < 2; ++run) {
        const auto start = Clock::now();
        const Ending ending = Reap(StartRun(run));
        fullRun = std::min(fullRun, Clock::now() - start);
        ASSERT_FALSE(ending.Killed);
        CheckAfter(run, ending);
        ASSERT_FALSE(HasFailure()) << "an uninterrupted group send already fails";
    }

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // A little past the run's length, so that the final save of the settings is hit too.
    const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(fullRun) * 5 / 4;
    std::uniform_int_distribution<long> delay(0, longest.count());

    // Runs that end before their kill are complete runs and checked as such; the kills go on until enough
    // have struck part-way, within a bound should the machine be much faster than the first runs said.
    constexpr int kKillsPartWay = 36;
    int killedPartWay = 0;
    for (int attempt = 0; killedPartWay < kKillsPartWay && attempt < 3 * kKillsPartWay; ++attempt, ++run) {
        const pid_t pid = StartRun(run);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(pid, SIGKILL);
        const Ending ending = Reap(pid);
        if (ending.Killed) {
            // Any other signal is the sender's own crash, not the test's kill.
            EXPECT_EQ(ending.Signal, SIGKILL) << ReadBytes(dir_ + "/sender.out");
            ++killedPartWay;
        }
        CheckAfter(run, ending);
        // One broken kill shows the trouble; dozens more would only bury it.
        if (HasFailure()) break;
    }
    RecordProperty("KilledPartWay", killedPartWay);

    // A last run to its end puts one more message beside every waiting one, and touches none of them.
    const Ending last = Reap(StartRun(run));
    ASSERT_FALSE(last.Killed);
    CheckAfter(run, last);
}

// ---------------------------------------------------------------------------------------------------------
// Several senders at once

struct FailedSend {
    std::string Text;
    int Status;
    std::string Output;
};

std::ostream& operator<<(std::ostream& out, const std::vector<FailedSend>& failed) {
    out << failed.size() << " send(s) failed";
    for (std::size_t i = 0; i < failed.size() && i < 5; ++i) {
        out << "\n  \"" << failed[i].Text << "\" exited " << failed[i].Status << ": " << failed[i].Output;
    }
    return out;
}

// Watches the settings file from beside the senders, as another program of the start directory would read
// it, and keeps what it saw whenever the file was not whole settings.
class SettingsWatcher {
public:
    SettingsWatcher() : thread_([this] { Watch(); }) {}
    ~SettingsWatcher() { Stop(); }

    void Stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    int Reads() const { return reads_; }
    const Problems& Seen() const { return seen_; }

private:
    void Watch() {
        while (running_) {
            std::ifstream in("sendcfg.txt", std::ios::binary);
            ++reads_;
            if (!in) {
                seen_.Add("sendcfg.txt was missing");
                continue;
            }
            std::ostringstream bytes;
            bytes << in.rdbuf();
            if (const std::string problem = SettingsProblem(bytes.str()); !problem.empty()) {
                seen_.Add("sendcfg.txt was " + Shown(bytes.str()) + ": " + problem);
            }
        }
    }

    std::atomic<bool> running_{true};
    int reads_ = 0;
    Problems seen_;
    std::thread thread_;
};

TEST_F(SendRobustnessTest, ThreeSendersAtOnceGetEveryMessageThroughExactlyOnce) {
    constexpr int kSenders = 3;
    constexpr int kSends = 300;
    // Each text once, with the number it goes to: a file or log line can only be matched to its own send.
    std::map<std::string, std::string> numberOf;
    auto textOf = [](int sender, int i) {
        return "Sender " + std::to_string(sender) + " message " + std::to_string(i);
    };
    auto numberFor = [](int sender, int i) {
        return "+3630" + std::to_string(sender) + std::to_string(100000 + i);
    };
    for (int s = 0; s < kSenders; ++s) {
        for (int i = 0; i < kSends; ++i) numberOf[textOf(s, i)] = numberFor(s, i);
    }

    std::vector<std::vector<FailedSend>> failed(kSenders);
    {
        SettingsWatcher watcher;
        std::vector<std::thread> senders;
        for (int s = 0; s < kSenders; ++s) {
            senders.emplace_back([&, s] {
                for (int i = 0; i < kSends; ++i) {
                    std::string output;
                    const int status = test::Run(Sender({"--to", numberFor(s, i), textOf(s, i)}), output);
                    if (status != 0) failed[s].push_back({textOf(s, i), status, output});
                }
            });
        }
        for (auto& sender : senders) sender.join();
        watcher.Stop();
        EXPECT_GT(watcher.Reads(), 0);
        EXPECT_TRUE(watcher.Seen().Empty()) << "while the senders ran, " << watcher.Seen();
    }
    std::vector<FailedSend> allFailed;
    for (const auto& list : failed) allFailed.insert(allFailed.end(), list.begin(), list.end());
    EXPECT_TRUE(allFailed.empty()) << allFailed;

    Problems outbox;
    std::map<std::string, int> filesOf;
    const auto files = MessageFiles(outbox);
    for (const auto& [name, bytes] : files) {
        const std::size_t end = bytes.find("\r\n");
        const bool lined = end != std::string::npos && bytes.size() >= end + 4;
        const std::string text = lined ? bytes.substr(end + 2, bytes.size() - end - 4) : "";
        const auto expected = numberOf.find(text);
        if (expected == numberOf.end() || bytes != expected->second + "\r\n" + text + "\r\n") {
            outbox.Add(name + " is not a whole message of this test: " + Shown(bytes));
        } else {
            ++filesOf[text];
        }
    }
    for (const auto& [text, number] : numberOf) {
        if (filesOf[text] != 1) outbox.Add("\"" + text + "\" is in " + std::to_string(filesOf[text]) + " file(s)");
    }
    EXPECT_EQ(files.size(), numberOf.size());
    EXPECT_TRUE(outbox.Empty()) << outbox;

    Problems log;
    std::map<std::string, int> recordsOf;
    const auto lines = LogLines(log);
    for (const auto& line : lines) {
        const std::size_t at = line.rfind("; ");
        const std::string text = at == std::string::npos ? "" : line.substr(at + 2);
        const auto expected = numberOf.find(text);
        if (expected == numberOf.end() || !line.ends_with(";" + expected->second + "; " + text)) {
            log.Add("a log line that is no record of this test: " + Shown(line));
        } else {
            ++recordsOf[text];
        }
    }
    for (const auto& [text, number] : numberOf) {
        if (recordsOf[text] != 1) log.Add("\"" + text + "\" has " + std::to_string(recordsOf[text]) + " log line(s)");
    }
    EXPECT_EQ(lines.size(), numberOf.size());
    EXPECT_TRUE(log.Empty()) << log;

    EXPECT_EQ(SettingsProblem(ReadBytes("sendcfg.txt")), "") << Shown(ReadBytes("sendcfg.txt"));
}

TEST_F(SendRobustnessTest, TheDaysFirstRecordsFromSendersStartedTogetherAreAllLogged) {
    // The day's log does not exist yet at the start of each round: every sender of the round may find it
    // missing and start it.
    constexpr int kRounds = 200;
    constexpr int kSenders = 4;
    std::vector<FailedSend> failed;
    Problems lost;
    for (int round = 0; round < kRounds; ++round) {
        RemoveLogs();
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        const Gate gate{fds[0], fds[1]};
        SpawnOptions released;
        released.StartGate = gate;
        std::vector<pid_t> pids;
        std::vector<std::string> texts;
        for (int s = 0; s < kSenders; ++s) {
            texts.push_back("Round " + std::to_string(round) + " sender " + std::to_string(s));
            pids.push_back(Spawn(Sender({"--to", "+36301234567", texts.back()}),
                                 dir_ + "/sender" + std::to_string(s) + ".out", released));
        }
        ::close(gate.Write);
        std::vector<int> statuses;
        for (int s = 0; s < kSenders; ++s) {
            statuses.push_back(Reap(pids[s]).Status);
            if (statuses[s] != 0) {
                failed.push_back({texts[s], statuses[s], ReadBytes(dir_ + "/sender" + std::to_string(s) + ".out")});
            }
        }
        ::close(gate.Read);

        Problems partial;
        const auto lines = LogLines(partial);
        if (!partial.Empty()) {
            std::ostringstream shown;
            shown << partial;
            lost.Add("round " + std::to_string(round) + ": " + shown.str());
        }
        for (int s = 0; s < kSenders; ++s) {
            const auto records = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.ends_with("; " + texts[s]);
            });
            // A send that reported a failure may or may not have its line; one that reported success must.
            if (statuses[s] == 0 ? records != 1 : records > 1) {
                lost.Add("round " + std::to_string(round) + ": \"" + texts[s] + "\" (exit " +
                         std::to_string(statuses[s]) + ") has " + std::to_string(records) + " log line(s) among " +
                         std::to_string(lines.size()));
            }
        }
    }
    EXPECT_TRUE(failed.empty()) << failed;
    EXPECT_TRUE(lost.Empty()) << lost;
}

}  // namespace
}  // namespace vornik::dispatch
