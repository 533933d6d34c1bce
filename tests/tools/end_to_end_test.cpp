// The whole road of a message on one machine: the program's sending operations or vornik-send write into
// the outbox, and vornik-standin takes the files out and delivers them.
#include "dispatch/outbox.h"
#include "dispatch/sent_log.h"
#include "json_line.h"
#include "platform/system.h"
#include "process.h"
#include "store/cp1250.h"
#include "support/start_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace vornik::dispatch {
namespace {

namespace fs = std::filesystem;
using test::JsonField;
using test::Process;
using test::WaitFor;

// Reads in binary mode, so a line keeps its CR when the file uses CR LF. A file that does not
// exist yet gives an empty list, which the waits on journal.jsonl read as no records so far.
std::vector<std::string> Lines(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Gives the CP1250 bytes that the sending operations are handed. The journal is compared with the
// UTF-8 original, so a test covers the conversion out to the outbox and back.
std::string Cp1250(const char* utf8) { return store::Cp1250FromUtf8(utf8).value(); }

// Tests use relative paths such as "out" and "journal.jsonl", while the child processes get
// absolute paths built on dir_. Both name the same files in the start directory that StartDirTest
// sets up.
class EndToEndTest : public test::StartDirTest {
protected:
    // The station name PC is what the outbox files are named after, PC1.txt onward, as the
    // thousand-member test's journal check shows. The outbox folder is given with a trailing
    // backslash, the same form sendcfg.txt uses later.
    void SetUp() override {
        StartDirTest::SetUp();
        fs::create_directory("out");
        settings_.OutboxDir = "out\\";
        settings_.StationName = "PC";
        settings_.StartDir = dir_;
    }

    std::unique_ptr<Process> StartStandIn(std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {VORNIK_STANDIN, dir_ + "/out", "--journal", dir_ + "/journal.jsonl"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        auto process = std::make_unique<Process>(argv, dir_ + "/standin.log");
        EXPECT_TRUE(WaitFor([] { return Exists("out/outbox.$$$"); })) << ReadBytes("standin.log");
        return process;
    }

    // Only .txt files count as messages, so the outbox.$$$ and errorlog.$$$ markers never keep the
    // outbox from counting as empty.
    static bool OutboxEmpty() {
        for (const auto& entry : fs::directory_iterator("out")) {
            if (entry.path().extension() == ".txt") return false;
        }
        return true;
    }

    // A delivery program that fails while the file "fail" exists and otherwise records its arguments.
    std::string WriteRecorder() {
        const std::string script = dir_ + "/record.sh";
        // Each argument is written with a NUL after it, so arguments holding spaces, quotes or
        // line breaks come back apart exactly. A failing run exits before printf and records
        // nothing.
        std::ofstream(script) << "#!/bin/sh\n"
                              << "[ -e '" << dir_ << "/fail' ] && exit 1\n"
                              << "printf '%s\\0' \"$@\" >> '" << dir_ << "/received'\n";
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }

    std::vector<std::string> Received() {
        std::vector<std::string> arguments;
        std::string all = ReadBytes("received");
        // Splits the recorder's output at each NUL, e.g. "111\0first\0" gives {"111", "first"}.
        // Bytes after the last NUL are not returned, and a missing file gives an empty list.
        for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
            arguments.push_back(all.substr(start, end - start));
        }
        return arguments;
    }

    DispatchSettings settings_;
};

TEST_F(EndToEndTest, AThousandMemberGroupIsDeliveredOnceEachInOrder) {
    auto standin = StartStandIn();
    std::string members;
    // Member i is "Tag i;+36 30 " followed by 1000000+i. The first, "Tag 0;+36 30 1000000", is
    // expected as file PC1.txt with number "+36301000000": the spaces are gone and the files count
    // from 1 in member order.
    for (int i = 0; i < 1000; ++i) members += "Tag " + std::to_string(i) + ";+36 30 " + std::to_string(1000000 + i) + "\r\n";
    WriteBytes("Nagy.grp", members);
    const std::string text = Cp1250("Kedves Kollégák!\r\nHolnap ünnep; a tűzoltó \"riadó\" elmarad.");

    ASSERT_EQ(SendToGroup(settings_, "Nagy", text), SendOutcome::Sent);
    // A thousand deliveries get two minutes to drain the outbox.
    ASSERT_TRUE(WaitFor([] { return OutboxEmpty(); }, std::chrono::seconds(120))) << ReadBytes("standin.log");
    // The journal is awaited on its own once the outbox is empty. The exact count of 1000 that
    // follows rules out a message journalled twice.
    ASSERT_TRUE(WaitFor([] { return Lines("journal.jsonl").size() >= 1000; }));

    const auto records = Lines("journal.jsonl");
    ASSERT_EQ(records.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(JsonField(records[i], "file"), "PC" + std::to_string(i + 1) + ".txt");
        EXPECT_EQ(JsonField(records[i], "number"), "+3630" + std::to_string(1000000 + i));
        // The CR LF the text was sent with is journalled as a single LF, and the accents come back
        // as UTF-8.
        EXPECT_EQ(JsonField(records[i], "text"), "Kedves Kollégák!\nHolnap ünnep; a tűzoltó \"riadó\" elmarad.");
    }
    EXPECT_EQ(standin->Stop(), 0);
    EXPECT_FALSE(Exists("out/outbox.$$$"));
}

TEST_F(EndToEndTest, AStoppedStandInIsNotReady) {
    auto standin = StartStandIn();
    EXPECT_EQ(standin->Stop(), 0);
    // With the marker gone after a clean stop, a send is refused as ServerNotReady.
    EXPECT_EQ(SendToNumber(settings_, "1", "", "t"), SendOutcome::ServerNotReady);
}

TEST_F(EndToEndTest, OnlyOneStandInServesAnOutbox) {
    auto first = StartStandIn();
    std::string output;
    EXPECT_NE(test::Run({VORNIK_STANDIN, dir_ + "/out"}, output), 0);
    EXPECT_NE(output.find("another stand-in"), std::string::npos) << output;
    EXPECT_TRUE(Exists("out/outbox.$$$"));
}

TEST_F(EndToEndTest, WhileDeliveryFailsTheOutboxIsInErrorAndTheMessageWaits) {
    const std::string recorder = WriteRecorder();
    WriteBytes("fail", "");
    // The recorder gets the number and the text as two separate arguments.
    auto standin = StartStandIn({"--exec", recorder, "{number}", "{text}"});

    ASSERT_EQ(SendToNumber(settings_, "111", "", "first"), SendOutcome::Sent);
    // errorlog.$$$ appears once a delivery has failed, and it holds the delivery program's exit
    // status.
    ASSERT_TRUE(WaitFor([] { return Exists("out/errorlog.$$$"); })) << ReadBytes("standin.log");
    EXPECT_NE(ReadBytes("out/errorlog.$$$").find("exited with status 1"), std::string::npos);
    EXPECT_EQ(SendToNumber(settings_, "222", "", "second"), SendOutcome::ServerNotReady);
    EXPECT_TRUE(Exists("out/PC1.txt"));

    fs::remove("fail");
    ASSERT_TRUE(WaitFor([] { return !Exists("out/errorlog.$$$") && OutboxEmpty(); })) << ReadBytes("standin.log");
    // Exactly two arguments show that the first message was delivered once after the failures and
    // that the refused second one was never queued.
    EXPECT_EQ(Received(), (std::vector<std::string>{"111", "first"}));
    EXPECT_EQ(SendToNumber(settings_, "333", "", "third"), SendOutcome::Sent);
}

TEST_F(EndToEndTest, ShellCharactersReachTheProgramByteForByte) {
    const std::string recorder = WriteRecorder();
    // --to={number} shows a placeholder being replaced inside a larger argument.
    auto standin = StartStandIn({"--exec", recorder, "--to={number}", "{text}"});
    const std::string text = "$(touch pwned); `touch pwned2` ; rm -rf nothing | cat && \"double\" 'single' \\ *\r\nline two";

    ASSERT_EQ(SendToNumber(settings_, "+36 1", "", text), SendOutcome::Sent);
    // this is captured because Received is a member.
    ASSERT_TRUE(WaitFor([this] { return Received().size() == 2; })) << ReadBytes("standin.log");
    // The number loses its space and the text's CR LF becomes LF; everything else, quotes,
    // backslash and $( ) included, arrives unchanged.
    EXPECT_EQ(Received(), (std::vector<std::string>{
                              "--to=+361",
                              "$(touch pwned); `touch pwned2` ; rm -rf nothing | cat && \"double\" 'single' \\ *\nline two"}));
    // Neither file exists, so no shell ran the text.
    EXPECT_FALSE(Exists("pwned"));
    EXPECT_FALSE(Exists("pwned2"));
}

TEST_F(EndToEndTest, UnusableFilesAreMovedAsideWithTheirReason) {
    auto standin = StartStandIn({"--give-up-after", "1"});
    // Each of the three files breaks one rule: no line end at all, a number with no text line, and
    // an empty first line.
    WriteBytes("out/broken.txt", "12345");
    WriteBytes("out/notext.txt", "12345\r\n");
    WriteBytes("out/nonumber.txt", "\r\ntext\r\n");
    ASSERT_TRUE(WaitFor([] { return OutboxEmpty(); })) << ReadBytes("standin.log");
    // The files go to failed/ beside the outbox, not inside it, each with a .reason file saying
    // why.
    EXPECT_EQ(ReadBytes("failed/broken.txt"), "12345");
    // Only the start of this reason is compared, since rfind from position 0 tests a prefix.
    EXPECT_EQ(ReadBytes("failed/broken.txt.reason").rfind("not whole: it does not end in a line end", 0), 0u)
        << ReadBytes("failed/broken.txt.reason");
    EXPECT_EQ(ReadBytes("failed/notext.txt.reason"), "no text after the number\n");
    EXPECT_EQ(ReadBytes("failed/nonumber.txt.reason"), "no phone number on the first line\n");
    // None of them counts as delivered.
    EXPECT_TRUE(Lines("journal.jsonl").empty());
}

TEST_F(EndToEndTest, AFileStillBeingWrittenIsNotTaken) {
    auto standin = StartStandIn();
    {
        // A writer on a slow share: the number now, the text only after a pause.
        std::ofstream slow("out/PC9.txt", std::ios::binary);
        // Until the second line arrives the file reads "999\r\n", the same shape as the notext.txt
        // that the previous test sets aside, so taking it now would lose the message.
        slow << "999\r\n" << std::flush;
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        EXPECT_TRUE(Exists("out/PC9.txt")) << ReadBytes("standin.log");
        EXPECT_FALSE(Exists("failed/PC9.txt"));
        // The stream closes at the end of the block, and only then is the whole file there to be
        // taken.
        slow << "late text\r\n";
    }
    ASSERT_TRUE(WaitFor([] { return OutboxEmpty(); })) << ReadBytes("standin.log");
    const auto records = Lines("journal.jsonl");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(JsonField(records[0], "text"), "late text");
}

TEST_F(EndToEndTest, AFileThatCannotBeSetAsideStaysAndTheOthersFlow) {
    // "failed" beside the outbox is a file, so no folder of that name can be made.
    WriteBytes("failed", "");
    auto standin = StartStandIn();
    WriteBytes("out/broken.txt", "12345\r\n");
    ASSERT_TRUE(WaitFor([this] { return ReadBytes("standin.log").find("cannot set broken.txt aside") != std::string::npos; }))
        << ReadBytes("standin.log");
    // Other messages keep flowing while broken.txt stays stuck.
    ASSERT_EQ(SendToNumber(settings_, "1", "", "fine"), SendOutcome::Sent);
    ASSERT_TRUE(WaitFor([] { return Lines("journal.jsonl").size() == 1; })) << ReadBytes("standin.log");
    EXPECT_EQ(ReadBytes("out/broken.txt"), "12345\r\n");
    // One file's trouble is not the server's.
    EXPECT_FALSE(Exists("out/errorlog.$$$"));

    // Once it can go aside, it does as soon as it is looked at again.
    fs::remove("failed");
    WriteBytes("out/broken.txt", "123456\r\n");
    ASSERT_TRUE(WaitFor([] { return OutboxEmpty(); })) << ReadBytes("standin.log");
    EXPECT_EQ(ReadBytes("failed/broken.txt"), "123456\r\n");
}

TEST_F(EndToEndTest, TheTroubleEndsWhenTheFailingMessageIsTakenAway) {
    // false exits with status 1 on every run, so this message can never be delivered.
    auto standin = StartStandIn({"--exec", "false"});
    ASSERT_EQ(SendToNumber(settings_, "1", "", "never"), SendOutcome::Sent);
    ASSERT_TRUE(WaitFor([] { return Exists("out/errorlog.$$$"); })) << ReadBytes("standin.log");
    // Removing the stuck file by hand is what clears the error state, which is allowed up to a
    // minute.
    fs::remove("out/PC1.txt");
    EXPECT_TRUE(WaitFor([] { return !Exists("out/errorlog.$$$"); }, std::chrono::seconds(60))) << ReadBytes("standin.log");
}

TEST_F(EndToEndTest, FilesWaitingAtStartAreDelivered) {
    WriteBytes("out/PC7.txt", "777\r\nwaited\r\n");
    auto standin = StartStandIn();
    ASSERT_TRUE(WaitFor([] { return OutboxEmpty(); })) << ReadBytes("standin.log");
    const auto records = Lines("journal.jsonl");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(JsonField(records[0], "text"), "waited");
}

bool OnPath(const std::string& program) {
    std::string output;
    // command -v exits 0 only when the shell finds the program.
    return test::Run({"/bin/sh", "-c", "command -v " + program}, output) == 0;
}

// Gammu keeps a message's text as hexadecimal UTF-16 code units.
std::string Utf8OfGammuHex(const std::string& hex) {
    std::string utf8;
    // Reads four hex digits per UTF-16 unit and writes each unit as one to three UTF-8 bytes; e.g.
    // "00C1" is 0xC1, written as 0xC3 0x81. Trailing digits fewer than four are ignored.
    for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
        const unsigned unit = static_cast<unsigned>(std::stoul(hex.substr(i, 4), nullptr, 16));
        if (unit < 0x80) {
            utf8 += static_cast<char>(unit);
        } else if (unit < 0x800) {
            utf8 += static_cast<char>(0xC0 | (unit >> 6));
            utf8 += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (unit >> 12));
            utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return utf8;
}

std::string GammuValue(const std::string& backup, const std::string& key) {
    std::istringstream lines(backup);
    for (std::string line; std::getline(lines, line);) {
        // Backup lines may end in CR LF, so the CR is stripped before the key is matched.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Matches "Key = " only at the start of a line and returns the rest as written, quotes
        // included, as the Number check expects. A missing key gives an empty string.
        if (line.rfind(key + " = ", 0) == 0) return line.substr(key.size() + 3);
    }
    return {};
}

TEST_F(EndToEndTest, GammusSmsDaemonSendsTheAccentedTextIntact) {
    if (!OnPath("gammu-smsd") || !OnPath("gammu-smsd-inject")) {
        GTEST_SKIP() << "gammu-smsd is not installed (Debian package gammu-smsd): the hand-off to a real SMS "
                        "daemon is not tried here";
    }
    // The folders the daemon's configuration points at must exist before it starts.
    for (const char* folder : {"phone", "inbox", "spool", "sent", "error"}) fs::create_directory(folder);
    // The configuration uses model dummy with no connection and the files service, and the test
    // reads a handled message back from sent/.
    std::ofstream("smsdrc") << "[gammu]\nmodel = dummy\nconnection = none\ndevice = " << dir_ << "/phone\n\n"
                            << "[smsd]\nservice = files\ninboxpath = " << dir_ << "/inbox/\noutboxpath = " << dir_
                            << "/spool/\nsentsmspath = " << dir_ << "/sent/\nerrorsmspath = " << dir_
                            << "/error/\nlogfile = " << dir_ << "/smsd.log\nloopsleep = 1\ncommtimeout = 1\n"
                            << "checksecurity = 0\ncheckbattery = 0\ncheckSignal = 0\nhangupcalls = 0\n";
    Process daemon({"gammu-smsd", "-c", dir_ + "/smsdrc"}, dir_ + "/smsd.out");
    auto standin = StartStandIn({"--exec", "gammu-smsd-inject", "-c", dir_ + "/smsdrc", "TEXT", "{number}",
                                 "-unicode", "-text", "{text}"});

    ASSERT_EQ(SendToNumber(settings_, "+36 30 123-4567", "", Cp1250("Árvíztűrő tükörfúrógép: ŐŰ őű!")),
              SendOutcome::Sent);
    std::string sent;
    ASSERT_TRUE(WaitFor([&] {
        // Each pass keeps the content of the last file listed in sent/, and the wait ends once
        // that content is not empty.
        for (const auto& entry : fs::directory_iterator("sent")) sent = ReadBytes(entry.path().string());
        return !sent.empty();
    }, std::chrono::seconds(90))) << ReadBytes("standin.log") << ReadBytes("smsd.log");
    // The number's spaces and hyphen are gone, and Gammu writes the value in double quotes.
    EXPECT_EQ(GammuValue(sent, "Number"), "\"+36301234567\"");
    EXPECT_EQ(Utf8OfGammuHex(GammuValue(sent, "Text00")), "Árvíztűrő tükörfúrógép: ŐŰ őű!");
    EXPECT_TRUE(OutboxEmpty());
    daemon.Stop();
}

// vornik-send against real markers: each outcome with its exit status and message.
class SendCommandTest : public EndToEndTest {
protected:
    // Runs vornik-send with --dir dir_ placed before the given arguments, and feeds input to its
    // standard input.
    int Send(std::vector<std::string> args, std::string& output, const std::string& input = {}) {
        args.insert(args.begin(), {VORNIK_SEND, "--dir", dir_});
        return test::Run(args, output, input);
    }
};

TEST_F(SendCommandTest, EachOutcomeHasItsExitStatusAndMessage) {
    // sendcfg.txt holds the outbox folder and the counter of the last message file, here 0.
    WriteBytes("sendcfg.txt", "out\\\r\n0\r\n");
    WriteBytes("Csapat.grp", "a;1\r\nb;2\r\n");
    WriteBytes("out/outbox.$$$", "");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    // Statuses checked are 0 when a message is placed, 3 for an empty number or text, 5 for an
    // unknown group, 65 for a character the message cannot carry (named by its code point) and 64
    // for wrong usage.
    const Case cases[] = {
        {{"--to", "+36 30-1", "Szia!"}, 0, "SMS bekerült az Outboxba"},
        {{"--contact", "Kiss Anna;06 1 234", "Szia Anna!"}, 0, "SMS bekerült az Outboxba"},
        {{"--group", "Csapat", "Mindenkinek"}, 0, "Üzenetek bekerültek az Outboxba"},
        {{"--to", "1", ""}, 3, "Telefonszám, vagy SMS szöveg üres!"},
        {{"--group", "", "x"}, 3, "Címzett mező, vagy SMS szöveg üres!"},
        {{"--group", "Nincs", "x"}, 5, "no such group"},
        {{"--to", "1", "中文"}, 65, "U+4E2D"},
        {{"--to"}, 64, "Usage"},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(Send(c.args, output), c.status) << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
    }
    EXPECT_EQ(ReadBytes("out/" + platform::ComputerName() + "1.txt"), "+36301\r\nSzia!\r\n");
    EXPECT_EQ(ReadBytes("out/" + platform::ComputerName() + "2.txt"), "061234\r\nSzia Anna!\r\n");
    // Four files were written: one each for --to and --contact, and two for the two-member group.
    // The counter therefore stands at 4, and the failing cases added none.
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "out\\\r\n4\r\n");

    std::string output;
    // "-" reads the text from standard input. The UTF-8 é (C3 A9) becomes the CP1250 byte E9, and
    // the input's final line break is not part of the text, so file 5 ends with a single CR LF.
    EXPECT_EQ(Send({"--to", "5", "-"}, output, "from a pipe, \xC3\xA9kezetekkel\n"), 0) << output;
    EXPECT_EQ(ReadBytes("out/" + platform::ComputerName() + "5.txt"), "5\r\nfrom a pipe, \xE9kezetekkel\r\n");

    WriteBytes("out/errorlog.$$$", "");
    // An errorlog.$$$ in the outbox gives exit status 2.
    EXPECT_EQ(Send({"--to", "1", "x"}, output), 2);
    EXPECT_NE(output.find("Hiba! SMS kiszolgáló program nem működik"), std::string::npos) << output;

    WriteBytes("sendcfg.txt", "out\\\r\nnot a number\r\n");
    // A counter that is not a number gives status 6 and a message naming sendcfg.txt.
    EXPECT_EQ(Send({"--to", "1", "x"}, output), 6);
    EXPECT_NE(output.find("sendcfg.txt"), std::string::npos) << output;
}

TEST_F(SendCommandTest, AnOutboxThatRefusesWritingIsNotWritable) {
    // File permissions refuse nothing to root: run the sender as an ordinary user then.
    std::vector<std::string> asUser;
    // setpriv runs the sender under another uid and gid with no extra groups.
    if (::geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is needed to drop root's rights";
        asUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    WriteBytes("sendcfg.txt", "out\\\r\n0\r\n");
    WriteBytes("out/outbox.$$$", "");
    // Others may read and enter dir_ and out but not write to them, so the dropped user reaches
    // the outbox and cannot create a file in it.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                              fs::perms::group_read | fs::perms::group_exec);
    fs::permissions("out", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                               fs::perms::group_read | fs::perms::group_exec);
    // A copy in the start directory, so that the ordinary user can run it wherever the build lies.
    const std::string sender = dir_ + "/vornik-send";
    fs::copy_file(VORNIK_SEND, sender);
    fs::permissions(sender, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::string> args = asUser;
    args.insert(args.end(), {sender, "--dir", dir_, "--to", "1", "x"});
    std::string output;
    // Exit status 4 is given for an outbox the sender cannot write, and the counter is left as it
    // was.
    EXPECT_EQ(test::Run(args, output), 4) << output;
    EXPECT_NE(output.find("Az Outbox nem elérhető, vagy nincs írási jogosultsága!"), std::string::npos) << output;
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "out\\\r\n0\r\n");
}

TEST_F(SendCommandTest, WhatTheWindowsCouldNeverSendIsRefusedWithNothingWritten) {
    WriteBytes("sendcfg.txt", "out\\\r\n0\r\n");
    WriteBytes("out/outbox.$$$", "");
    WriteBytes("G.grp", "a;1\r\n");
    const std::string longest = std::string(158, 'x') + "\n";  // 160 with the line break as CR LF
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string said;
    };
    // The cases put a CR in a number or a contact, a tab in a group name and a NUL in piped text,
    // then pass 160 characters. 158 x, an LF counted as two and yy make 162, and 161 z piped in
    // make 161, because standard input's final line break is not counted.
    const Case cases[] = {
        {{"--to", "36111\r\n36999", "hello"}, "", "control character (U+000D)"},
        {{"--contact", "Evil;36222\r\n12:00:00; Fake;36333; forged", "hi"}, "", "control character (U+000D)"},
        {{"--group", "G\t", "hi"}, "", "control character (U+0009)"},
        {{"--to", "1", "-"}, std::string("a\0b", 3), "NUL"},
        {{"--to", "1", longest + "yy"}, "", "162 characters"},
        {{"--to", "1", "-"}, std::string(161, 'z') + "\n", "161 characters"},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(Send(c.args, output, c.input), 64) << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
    }
    // Only the marker remains in out and the counter is unchanged, so none of the refused sends
    // wrote anything.
    EXPECT_EQ(DirectoryNames("out"), std::vector<std::string>{"outbox.$$$"});
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "out\\\r\n0\r\n");

    std::string output;
    // At exactly 160 characters the text is accepted. Its LF is written as CR LF, before the
    // file's own closing one.
    EXPECT_EQ(Send({"--to", "1", longest}, output), 0) << output;
    EXPECT_EQ(ReadBytes("out/" + platform::ComputerName() + "1.txt"), "1\r\n" + std::string(158, 'x') + "\r\n\r\n");
}

TEST_F(SendCommandTest, AMessagePlacedBeforeALaterStepFailedHasAnExitStatusOfItsOwn) {
    WriteBytes("sendcfg.txt", "out\\\r\n0\r\n");
    WriteBytes("out/outbox.$$$", "");
    // The day's log cannot be written: a folder stands where it would go.
    fs::create_directory(SentLogName(platform::Now()));
    std::string output;
    // The message is placed and the counter moves to 1, yet status 7 sets this case apart from
    // both a clean success and a send that wrote nothing.
    EXPECT_EQ(Send({"--to", "1", "x"}, output), 7) << output;
    EXPECT_NE(output.find("will be sent"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists("out/" + platform::ComputerName() + "1.txt"));
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "out\\\r\n1\r\n");
}

}  // namespace
}  // namespace vornik::dispatch
