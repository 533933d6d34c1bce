// The command lines of vornik-send, vornik-standin and vornik-sender: the forms each option takes, what a
// mistake is told, and help and version answered without doing anything else.
#include "platform/system.h"
#include "process.h"
#include "support/start_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace vornik {
namespace {

namespace fs = std::filesystem;
using test::Process;
using test::WaitFor;

// One command line after the program name, the exit status it must give, and a phrase that must
// appear somewhere in its output.
struct Case {
    std::vector<std::string> args;
    int status;
    std::string said;
};

// getline splits on LF only, and a trailing LF yields no empty last line.
std::vector<std::string> LinesOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Counts code points by skipping UTF-8 continuation bytes (top bits 10), so "Ár" is 3 bytes but 2
// columns.
std::size_t Columns(const std::string& utf8) {
    std::size_t columns = 0;
    for (char c : utf8) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return columns;
}

class CommandLineTest : public test::StartDirTest {
protected:
    void SetUp() override {
        StartDirTest::SetUp();
        fs::create_directory("out");
        WriteBytes("sendcfg.txt", "out\\\r\n0\r\n");
        // The not-ready test removes this file to make vornik-send exit with 2, so every other
        // test needs it present.
        WriteBytes("out/outbox.$$$", "");
    }

    // Runs each case with `program` in front and checks its exit status and a phrase of what it said.
    static void RunAll(const std::string& program, const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            std::vector<std::string> argv = {program};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            std::string output;
            // One RunAll call checks many cases, so each message carries the arguments and the
            // whole output.
            EXPECT_EQ(test::Run(argv, output), c.status) << testing::PrintToString(c.args) << "\n" << output;
            EXPECT_NE(output.find(c.said), std::string::npos) << testing::PrintToString(c.args) << "\n" << output;
        }
    }

    // Placed messages are named from the computer name and a running number, for example the first
    // is that name followed by 1.txt.
    static std::string Placed(int number) {
        return ReadBytes("out/" + platform::ComputerName() + std::to_string(number) + ".txt");
    }
};

TEST_F(CommandLineTest, SendTakesEachOptionFormAndNamesEachMistake) {
    WriteBytes("Csapat.grp", "a;1\r\n");
    WriteBytes("a-file", "");
    const std::string usage = "Usage: vornik-send";
    // The cases run in order in one directory. Only the first three place messages; every refused
    // line and -h leave the outbox as it was.
    RunAll(VORNIK_SEND, {
        {{"--to=123", "hi"}, 0, "SMS bekerült az Outboxba"},
        {{"--dir=" + dir_, "--contact=Kiss Anna;06 1", "--", "-dashed"}, 0, "SMS bekerült az Outboxba"},
        {{"--group=Csapat", "Mindenkinek"}, 0, "Üzenetek bekerültek az Outboxba"},
        // TEXT may come first; "-" reads standard input, here empty.
        {{"-", "--to", "5", "--dir", dir_}, 3, "Telefonszám, vagy SMS szöveg üres!"},
        {{"--to", "1", "-dashed"}, 64, "unknown option '-dashed'; a TEXT that starts with \"-\" goes after \"--\""},
        {{"--to", "1", "--bogus", "x"}, 64, "unknown option '--bogus'"},
        {{"--help=x"}, 64, "option '--help' takes no value"},
        {{"x", "--to"}, 64, "option '--to' needs a value"},
        {{"--to", "--group", "Csapat", "x"}, 64, "option '--to' needs a value, not '--group'"},
        {{"--to", "1", "x", "--dir"}, 64, "option '--dir' needs a value"},
        {{"--to", "1", "--group", "Csapat", "x"}, 64, "give only one of --to, --contact and --group"},
        {{"--to", "1", "--to", "2", "x"}, 64, "give only one of --to, --contact and --group"},
        {{"--dir", ".", "--dir", ".", "--to", "1", "x"}, 64, "option '--dir' given twice"},
        {{"x"}, 64, "give one of --to, --contact and --group"},
        {{"--to", "1"}, 64, "no TEXT given"},
        {{"--to", "1", "two", "words"}, 64, "unexpected argument 'words'"},
        {{"--dir", dir_ + "/nowhere", "--to", "1", "x"}, 64, "--dir '" + dir_ + "/nowhere': no such folder"},
        {{"--dir=a-file", "--to", "1", "x"}, 64, "--dir 'a-file': not a folder"},
        {{"--bogus"}, 64, usage},
        {{"-h"}, 0, usage},
    });
    // Three messages, each as its options said; none from a refused command line.
    EXPECT_EQ(Placed(1), "123\r\nhi\r\n");
    // The contact "Kiss Anna;06 1" yields its phone part without spaces, 061, and the text after
    // "--" is taken as written despite its dash.
    EXPECT_EQ(Placed(2), "061\r\n-dashed\r\n");
    // Csapat.grp has the single member "a;1", so the group send places one message, to 1.
    EXPECT_EQ(Placed(3), "1\r\nMindenkinek\r\n");
    // Four names: the three messages and outbox.$$$.
    EXPECT_EQ(DirectoryNames("out").size(), 4u);
    // The second line of sendcfg.txt went from 0 to 3, one per placed message.
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "out\\\r\n3\r\n");
}

TEST_F(CommandLineTest, CountTellsWhatATextWillCostAndSendsNothing) {
    WriteBytes("grpnames.grp", "Iroda\r\n");
    WriteBytes("Iroda.grp", "a;1\r\nb;2\r\nc;3\r\n");
    // Plain text is counted against 160 per message, and 161 characters need two messages within
    // 306. An accented letter switches to Unicode and names the letters that caused it. For a
    // group the count multiplies: 3 members × 2 = 6.
    RunAll(VORNIK_SEND, {
                            {{"--count", "Szia"}, 0, "4/160 · 1 SMS"},
                            {{"--count", "--", "-5 fok"}, 0, "6/160 · 1 SMS"},
                            {{"--count", "Árvíztűrő"}, 0, "9 karakter · Unicode · 1 SMS\nUnicode because of: Á, í, ű, ő"},
                            {{"--to", "1", "--count", std::string(161, 'x')}, 0, "161/306 · 2 SMS\nOver 160"},
                            {{"--group", "Iroda", "--count", std::string(100, 'x') + "á"}, 0,
                             "101 karakter · Unicode · 2 SMS\nCsoport: 3 × 2 = 6 SMS"},
                            {{"--group", "Nincs", "--count", "hi"}, 5, "no such group"},
                            {{"--count"}, 64, "no TEXT given"},
                        });
    // Nothing was placed and the number in sendcfg.txt stayed 0, so --count only reports.
    EXPECT_EQ(DirectoryNames("out"), std::vector<std::string>{"outbox.$$$"});
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "out\\\r\n0\r\n");
}

// Two ways the server looks not ready are checked: no outbox.$$$, and an errorlog.$$$ beside it.
// Both exit with 2 and report the start directory and the outbox path as configured.
TEST_F(CommandLineTest, ANotReadyServerIsReportedWithWhereItWasLookedFor) {
    fs::create_directory("elsewhere");
    // This config points back to ../out, so --dir elsewhere reaches the same outbox; the report
    // shows the relative path as written.
    WriteBytes("elsewhere/sendcfg.txt", "../out\\\r\n0\r\n");
    const std::string start = platform::CurrentDir();
    std::string output;
    fs::remove("out/outbox.$$$");
    EXPECT_EQ(test::Run({VORNIK_SEND, "--to", "1", "x"}, output), 2) << output;
    EXPECT_NE(output.find("start directory: " + start + "; outbox: out\\ (no outbox.$$$ there)"), std::string::npos)
        << output;

    WriteBytes("out/outbox.$$$", "");
    WriteBytes("out/errorlog.$$$", "");
    EXPECT_EQ(test::Run({VORNIK_SEND, "--dir", "elsewhere", "--to", "1", "x"}, output), 2) << output;
    EXPECT_NE(output.find("Hiba! SMS kiszolgáló program nem működik"), std::string::npos) << output;
    EXPECT_NE(output.find("start directory: " + start + "/elsewhere; outbox: ../out\\ (errorlog.$$$ is there)"),
              std::string::npos)
        << output;
    // Neither marker file was removed, and no message was placed.
    EXPECT_EQ(DirectoryNames("out"), (std::vector<std::string>{"errorlog.$$$", "outbox.$$$"}));
}

TEST_F(CommandLineTest, StandInNamesEachMistakeOnALineThatStartsWithTheTime) {
    RunAll(VORNIK_STANDIN, {
        {{}, 64, "no OUTBOX_DIR given"},
        {{"out", "--journal"}, 64, "option '--journal' needs a value"},
        {{"out", "--journal="}, 64, "option '--journal' needs a value"},
        {{"out", "--journal", "--give-up-after=5"}, 64, "option '--journal' needs a value"},
        {{"out", "--give-up-after"}, 64, "option '--give-up-after' needs a value"},
        {{"out", "--give-up-after=soon"}, 64, "wants a whole number of seconds, not 'soon'"},
        {{"out", "--give-up-after", "99999999999999999999"}, 64, "wants a whole number of seconds"},
        {{"out", "--exec"}, 64, "--exec needs a program"},
        {{"out", "--bogus"}, 64, "unknown option '--bogus'"},
        {{"out", "other"}, 64, "unexpected argument 'other'"},
        {{"out", "--help"}, 0, "Usage: vornik-standin"},
    });
    // Each line must begin with year-month-day, a T and hours:minutes:seconds.
    const std::regex timeInFront(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}.*)");
    // Each of these mistakes must produce exactly one line, and every line is checked for the time
    // in front.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"out", "--journal"}, {"out", "-x"}}) {
        std::vector<std::string> argv = {VORNIK_STANDIN};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string output;
        EXPECT_EQ(test::Run(argv, output), 64) << output;
        const auto lines = LinesOf(output);
        EXPECT_EQ(lines.size(), 1u) << output;
        for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, timeInFront)) << line;
    }
}

// Options before --exec belong to vornik-standin. Everything after the program, including --help
// and --journal=x, is passed to it, with {number} replaced by the message's phone number.
TEST_F(CommandLineTest, StandInTakesValuesAfterAnEqualsSignAndLeavesTheRestToTheProgram) {
    fs::remove("out/outbox.$$$");
    const std::string recorder = dir_ + "/record.sh";
    // The recorder appends each argument it gets, one per line, to received, so that file shows
    // the exact argument list.
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << dir_ << "/received'\n";
    // owner_all makes the script executable; --exec could not run it otherwise.
    fs::permissions(recorder, fs::perms::owner_all);
    Process standin({VORNIK_STANDIN, "out", "--journal=" + dir_ + "/mine.jsonl", "--give-up-after=1", "--exec",
                     recorder, "--help", "--journal=x", "{number}"},
                    dir_ + "/standin.log");
    // outbox.$$$ was removed first, so its return shows that vornik-standin is serving the outbox;
    // only then are messages written.
    ASSERT_TRUE(WaitFor([] { return Exists("out/outbox.$$$"); })) << ReadBytes("standin.log");
    WriteBytes("out/whole.txt", "123\r\nhi\r\n");
    // A file without a final line end ends up in failed/, while whole.txt is taken out of out.
    WriteBytes("out/cut.txt", "123\r\nno line end");
    ASSERT_TRUE(WaitFor([] { return Exists("failed/cut.txt") && Exists("mine.jsonl") && !Exists("out/whole.txt"); }))
        << ReadBytes("standin.log");
    // Only whole.txt reached the recorder, with 123 put in place of {number}.
    EXPECT_EQ(ReadBytes("received"), "--help\n--journal=x\n123\n");
    EXPECT_NE(ReadBytes("mine.jsonl").find("\"file\":\"whole.txt\""), std::string::npos) << ReadBytes("mine.jsonl");
    // The journal went to the path given with --journal=, and no journal.jsonl appeared in the
    // start directory.
    EXPECT_FALSE(Exists("journal.jsonl"));
    EXPECT_EQ(standin.Stop(), 0) << ReadBytes("standin.log");
}

// Help within 80 columns and naming every exit status; one version for all three; vornik-sender answers
// both without a display (Qt would stop the program when it found none).
TEST_F(CommandLineTest, HelpAndVersionOfEachProgram) {
    // env -u removes these variables, so each program runs with no display to find.
    const std::vector<std::string> withoutDisplay = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                                     "-u", "QT_QPA_PLATFORM"};
    struct Program {
        std::string path;
        std::string name;
        std::vector<int> statuses;
    };
    // Each status listed here must appear in the program's help. vornik-sender's list is empty, so
    // only its usage line, width and version are checked.
    const Program programs[] = {
        {VORNIK_SEND, "vornik-send", {0, 2, 3, 4, 5, 6, 7, 64, 65}},
        {VORNIK_STANDIN, "vornik-standin", {0, 2, 3, 64}},
        {VORNIK_SENDER, "vornik-sender", {}},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        for (const char* help : {"--help", "-h"}) {
            std::vector<std::string> argv = withoutDisplay;
            argv.insert(argv.end(), {program.path, help});
            std::string output;
            ASSERT_EQ(test::Run(argv, output), 0) << output;
            // rfind from position 0 matches only at the start, so the output must begin with the
            // usage line.
            EXPECT_EQ(output.rfind("Usage: " + program.name, 0), 0u) << output;
            for (const auto& line : LinesOf(output)) EXPECT_LE(Columns(line), 80u) << line;
            for (int status : program.statuses) {
                // A status counts as listed when a line starts with optional spaces, the number,
                // two spaces and then text, as in "  64  " followed by a word.
                const std::regex listed("(^|\\n) *" + std::to_string(status) + "  \\S");
                EXPECT_TRUE(std::regex_search(output, listed)) << "exit status " << status << " in\n" << output;
            }
        }
        std::vector<std::string> argv = withoutDisplay;
        argv.insert(argv.end(), {program.path, "--version"});
        std::string output;
        EXPECT_EQ(test::Run(argv, output), 0) << output;
        // The version is exactly one line, shaped alike for all three programs around the shared
        // VORNIK_VERSION.
        EXPECT_EQ(output, program.name + " (VornikSender) " VORNIK_VERSION "\n");
    }
    std::string output;
    // Here vornik-sender also gets Qt's "-platform none"; its help must still come out and say
    // that it takes no other arguments.
    EXPECT_EQ(test::Run({"/usr/bin/env", "-u", "DISPLAY", VORNIK_SENDER, "-platform", "none", "--help"}, output), 0);
    EXPECT_NE(output.find("takes no other arguments"), std::string::npos) << output;
}

}  // namespace
}  // namespace vornik
