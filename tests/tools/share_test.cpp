// Messages over a real network share, as deployed: the outbox is a folder that a file server exports, the
// client computers write into it through their mount of the share, and the stand-in runs on the file server
// and serves the exported folder on its local disk. Each test runs on a Windows (SMB) share and on an SFTP
// share. The client's start directory stays on local disk, as on a real workstation.
#include "json_line.h"
#include "process.h"
#include "share_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One delivery as the journal records it.
struct Record {
    std::string file;
    std::string number;
    std::string text;
};

std::vector<Record> ReadJournal(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<Record> records;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        records.push_back({JsonField(line, "file"), JsonField(line, "number"), JsonField(line, "text")});
    }
    return records;
}

class ShareSendTest : public ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The server's side: the outbox is a folder of the exported one, on the server's local disk.
        outbox_ = share_->Exported() + "/out";
        failed_ = share_->Exported() + "/failed";
        fs::create_directory(outbox_);
        fs::permissions(outbox_, fs::perms::all);
        fs::permissions(dir_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        fs::create_directory(dir_ + "/server");
        fs::permissions(dir_ + "/server", fs::perms::all);
        journal_ = dir_ + "/server/journal.jsonl";
    }

    void TearDown() override {
        // The stand-in goes first: it works in the exported folder, which the share's teardown leaves.
        standIn_.reset();
        ShareTest::TearDown();
    }

    // The stand-in runs as a user of its own ("nobody"), as an SMS service on a file server does, while the
    // file server writes the message files as the share's user (root here). So it has no right to take a
    // lease on them and must tell from what it sees on disk whether a writer is still at work.
    void StartStandIn() {
        const std::string setpriv = FindProgram("setpriv");
        ASSERT_FALSE(setpriv.empty()) << "setpriv (util-linux) is not installed";
        standIn_ = std::make_unique<Process>(
            std::vector<std::string>{setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", VORNIK_STANDIN,
                                     outbox_, "--journal", journal_},
            dir_ + "/standin.log");
        ASSERT_TRUE(WaitFor([&] { return fs::exists(outbox_ + "/outbox.$$$"); })) << Logs();
    }

    // A client computer's start directory on local disk, whose outbox is the share as `mount` shows it.
    // The stand-in is running by then: the marker is waited for through the share, so that no client
    // cache holds its absence.
    std::string Station(const std::string& name, const std::string& mount) {
        const std::string start = dir_ + "/" + name;
        fs::create_directory(start);
        std::ofstream(start + "/sendcfg.txt", std::ios::binary) << mount << "/out\\\r\n0\r\n";
        EXPECT_TRUE(WaitFor([&] { return fs::exists(mount + "/out/outbox.$$$"); })) << Logs();
        return start;
    }

    // A group of `count` members whose numbers are `prefix` followed by the member's index.
    static void WriteGroup(const std::string& start, const std::string& name, int count, const std::string& prefix) {
        std::ofstream group(start + "/" + name + ".grp", std::ios::binary);
        for (int i = 0; i < count; ++i) group << "Member " << i << ";" << prefix << " " << 100000 + i << "\r\n";
    }

    int Send(const std::string& start, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {VORNIK_SEND, "--dir", start};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::string output;
        const int status = ::vornik::test::Run(argv, output);
        sendOutput_ += output;
        return status;
    }

    // True when `count` deliveries are recorded and nothing but the stand-in's marker is left in the outbox.
    bool Settled(std::size_t count) {
        return ReadJournal(journal_).size() >= count && OutboxNames() == std::vector<std::string>{"outbox.$$$"};
    }

    std::vector<std::string> OutboxNames() { return DirectoryNames(outbox_); }

    std::vector<std::string> FailedNames() {
        return fs::exists(failed_) ? DirectoryNames(failed_) : std::vector<std::string>{};
    }

    // Every expected number with its text delivered once, whole, and nothing else; nothing set aside.
    void ExpectDeliveredOnce(const std::multimap<std::string, std::string>& expected) {
        const auto records = ReadJournal(journal_);
        std::map<std::pair<std::string, std::string>, int> seen;
        for (const auto& record : records) ++seen[{record.number, record.text}];
        std::size_t wrong = 0;
        for (const auto& [number, text] : expected) {
            const int times = seen.count({number, text}) ? seen.at({number, text}) : 0;
            if (times != 1 && ++wrong <= 5) {
                ADD_FAILURE() << number << " \"" << text << "\" delivered " << times << " times";
            }
        }
        EXPECT_EQ(wrong, 0u) << "messages not delivered exactly once";
        EXPECT_EQ(records.size(), expected.size()) << "deliveries in the journal";
        std::size_t shown = 0;
        for (const auto& record : records) {
            if (std::none_of(expected.begin(), expected.end(), [&](const auto& entry) {
                    return entry.first == record.number && entry.second == record.text;
                }) &&
                ++shown <= 5) {
                ADD_FAILURE() << "unexpected delivery of " << record.file << ": " << record.number << " \""
                              << record.text << "\"";
            }
        }
        EXPECT_EQ(OutboxNames(), std::vector<std::string>{"outbox.$$$"});
        const auto failed = FailedNames();
        EXPECT_EQ(failed, std::vector<std::string>{})
            << "set aside: " << (failed.empty() ? "" : ReadBytes(failed_ + "/" + failed.back()));
    }

    std::string Logs() {
        return "--- stand-in\n" + ReadBytes(dir_ + "/standin.log") + "--- vornik-send\n" + sendOutput_ +
               (share_ ? share_->Logs() : "");
    }

    std::string outbox_;
    std::string failed_;
    std::string journal_;
    std::string sendOutput_;
    std::unique_ptr<Process> standIn_;
};

TEST_P(ShareSendTest, SingleSendsAreDeliveredOnceAndWhole) {
    ASSERT_NO_FATAL_FAILURE(StartStandIn());
    const std::string start = Station("station", share_->Mount());

    ASSERT_EQ(Send(start, {"--to", "+36 30 111 2233", "Jó napot! Árvíztűrő tükörfúrógép."}), 0) << Logs();
    ASSERT_EQ(Send(start, {"--contact", "Kovács Éva;06-30-222-3344", "Első sor\nmásodik sor"}), 0) << Logs();
    ASSERT_EQ(Send(start, {"--to", "333", "Harmadik"}), 0) << Logs();

    ASSERT_TRUE(WaitFor([&] { return Settled(3); }, 60s)) << Logs();
    ExpectDeliveredOnce({{"+36301112233", "Jó napot! Árvíztűrő tükörfúrógép."},
                         {"06302223344", "Első sor\nmásodik sor"},
                         {"333", "Harmadik"}});
}

TEST_P(ShareSendTest, AThousandMemberGroupIsDeliveredOnceEach) {
    ASSERT_NO_FATAL_FAILURE(StartStandIn());
    const std::string start = Station("station", share_->Mount());
    WriteGroup(start, "Nagy", 1000, "+36 30");
    const std::string text = "Kedves Kollégák!\nHolnap ünnep; a tűzoltó \"riadó\" elmarad.";

    ASSERT_EQ(Send(start, {"--group", "Nagy", text}), 0) << Logs();

    // A generous limit that only keeps a hung delivery from hanging the test run.
    ASSERT_TRUE(WaitFor([&] { return Settled(1000); }, 120s)) << Logs();
    std::multimap<std::string, std::string> expected;
    for (int i = 0; i < 1000; ++i) expected.emplace("+3630" + std::to_string(100000 + i), text);
    ExpectDeliveredOnce(expected);
}

TEST_P(ShareSendTest, AFileWrittenSlowlyOnTheShareIsDeliveredWholeOnce) {
    ASSERT_NO_FATAL_FAILURE(StartStandIn());
    const std::string mount = share_->Mount();
    // Another program on a client writes a message straight under its final name, piece by piece, with
    // pauses longer than the stand-in waits for a file to stand still. After every piece the file already
    // looks like a whole message; only the closed file is.
    const std::vector<std::string> pieces = {"3615550000\r\nFirst line\r\n", "Second line\r\n", "Third line\r\n"};
    const int fd = ::open((mount + "/out/slow.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::size_t written = 0;
    for (const auto& piece : pieces) {
        ASSERT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size())) << std::strerror(errno);
        written += piece.size();
        // The piece has reached the server (or the file was taken from under the writer).
        EXPECT_TRUE(WaitFor([&] {
            struct stat info {};
            return ::stat((outbox_ + "/slow.txt").c_str(), &info) != 0 ||
                   static_cast<std::size_t>(info.st_size) >= written;
        })) << Logs();
        std::this_thread::sleep_for(2500ms);
    }
    ASSERT_EQ(::close(fd), 0) << std::strerror(errno);

    ASSERT_TRUE(WaitFor([&] { return Settled(1); }, 60s)) << Logs();
    // Whatever a late delivery would add shows by now.
    std::this_thread::sleep_for(1500ms);
    ExpectDeliveredOnce({{"3615550000", "First line\nSecond line\nThird line"}});
}

TEST_P(ShareSendTest, TwoStationsSendingAtOnceAreDeliveredOnceEach) {
    const std::string unshare = FindProgram("unshare");
    if (unshare.empty() || FindProgram("hostname").empty()) GTEST_SKIP() << "unshare or hostname is not installed";
    ASSERT_NO_FATAL_FAILURE(StartStandIn());
    // Two computers, each with its own mount of the share and its own start directory; the second one's
    // computer name (which names its message files) is set in a UTS namespace of its own.
    const std::string first = Station("station1", share_->Mount());
    const std::string second = Station("station2", share_->Mount());
    WriteGroup(first, "Csapat", 300, "+36 20");
    WriteGroup(second, "Csapat", 300, "+36 70");

    std::vector<std::string> secondArgv = {unshare, "--uts", "sh", "-c", "hostname station2 && exec \"$0\" \"$@\"",
                                           VORNIK_SEND, "--dir", second, "--group", "Csapat", "Second station"};
    Process other(secondArgv, dir_ + "/station2.log");
    const int firstStatus = Send(first, {"--group", "Csapat", "First station"});
    const int secondStatus = other.Wait();
    sendOutput_ += ReadBytes(dir_ + "/station2.log");
    ASSERT_EQ(firstStatus, 0) << Logs();
    ASSERT_EQ(secondStatus, 0) << Logs();

    ASSERT_TRUE(WaitFor([&] { return Settled(600); }, 120s)) << Logs();
    std::multimap<std::string, std::string> expected;
    for (int i = 0; i < 300; ++i) {
        expected.emplace("+3620" + std::to_string(100000 + i), "First station");
        expected.emplace("+3670" + std::to_string(100000 + i), "Second station");
    }
    ExpectDeliveredOnce(expected);
    // The second computer's files carried its own name.
    for (const auto& record : ReadJournal(journal_)) {
        EXPECT_EQ(record.file.rfind("station2", 0) == 0, record.text == "Second station") << record.file;
    }
}

INSTANTIATE_TEST_SUITE_P(Shares, ShareSendTest, ::testing::Values(ShareKind::Smb, ShareKind::Sftp),
                         [](const auto& info) { return ShareKindName(info.param); });

}  // namespace
}  // namespace vornik::test
