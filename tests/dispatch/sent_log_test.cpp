/*
 * Tests the log of sent messages. Each append writes one record to the day's text file, whose name
 * comes from the user's short date format, and stamps it with the long time format. LoadSentDay
 * reads a day back as alternating line and separator items. The tests move the clock through now_
 * and swap locale formats. They inject file faults to check three things: a failed append leaves
 * the file as it was, a failed read throws FileError, and appends take turns through the lock file
 * kLockFile.
 */
#include "dispatch/sent_log.h"

#include "dispatch/dispatch_fixture.h"
#include "platform/system.h"
#include "store/text_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace vornik::dispatch {
namespace {

using store::FileError;
using store::FileErrorKind;
using store::FileStep;

class SentLogTest : public DispatchTest {};

// The expected names show the rules. Dots are dropped, slashes, backslashes and colons become
// hyphens, and spaces stay. So "d/M/yyyy" on 15 March 2024 gives "15-3-2024", and "sent" and
// ".txt" wrap it.
TEST_F(SentLogTest, TheLogIsNamedByTheShortDateFormatWithoutDotsAndSeparators) {
    const std::pair<const char*, const char*> cases[] = {
        {"yyyy.MM.dd.", "sent20240315.txt"},
        {"yyyy. MM. dd.", "sent2024 03 15.txt"},
        {"d/M/yyyy", "sent15-3-2024.txt"},
        {"MM/dd/yy", "sent03-15-24.txt"},
        {"dd\\MM:yy", "sent15-03-24.txt"},
        {"yyyy-MM-dd", "sent2024-03-15.txt"},
    };
    // A moment just before midnight still names the 15th.
    const platform::DateTime day{2024, 3, 15, 23, 59, 59};
    for (const auto& [format, name] : cases) {
        // The long time format is "H:mm:ss" and both day-half designators are empty, so only the
        // short date format varies.
        platform::SetLocaleFormatsForTesting(platform::LocaleFormats{format, "H:mm:ss", "", ""});
        EXPECT_EQ(SentLogName(day), name) << format;
    }
}

TEST_F(SentLogTest, RecordsGoToTheDaysFileInSendOrder) {
    // This record uses the starting time set by DispatchTest, which the expected text shows as
    // 9:05:07.
    AppendSentRecord("Anna;123; ", "See you");
    now_ = {2024, 3, 15, 14, 0, 1};
    // The CR and the LF in the text each become a space, giving "two  lines". The semicolons in
    // the text stay as they are.
    AppendSentRecord(";123; ", "two\r\nlines; and ;");
    // An empty text still gives a whole line: stamp, "; ", header and CR LF.
    AppendSentRecord("Team A; ; ", "");
    EXPECT_EQ(ReadBytes(kLog),
              "9:05:07; Anna;123; See you\r\n"
              "14:00:01; ;123; two  lines; and ;\r\n"
              "14:00:01; Team A; ; \r\n");

    // Three seconds past midnight on the 16th, the record goes to that day's file, not to kLog.
    now_ = {2024, 3, 16, 0, 0, 3};
    AppendSentRecord("x; ", "after midnight");
    EXPECT_EQ(ReadBytes("sent20240316.txt"), "0:00:03; x; after midnight\r\n");
}

TEST_F(SentLogTest, TheTimeStampFollowsTheLongTimeFormat) {
    // With "hh:mm:ss tt", the hour 21 is written as 09 and "PM" is added.
    platform::SetLocaleFormatsForTesting(platform::LocaleFormats{"yyyy.MM.dd.", "hh:mm:ss tt", "AM", "PM"});
    now_ = {2024, 3, 15, 21, 5, 7};
    AppendSentRecord("x; ", "t");
    EXPECT_EQ(ReadBytes(kLog), "09:05:07 PM; x; t\r\n");
}

// A record refused at Write and one failing at Close both throw. Afterwards the file holds only
// its earlier line, and the next append lands right after it.
TEST_F(SentLogTest, AFailedRecordLeavesNoHalfLineBehind) {
    // A write refused outright, and a close that fails after the record went (in part or whole) to the disk.
    for (FileStep step : {FileStep::Write, FileStep::Close}) {
        // Rewriting the file resets it, so the Close round starts from the same one-line log as
        // the Write round.
        WriteBytes(kLog, "first\r\n");
        store::InjectFileFault({step, FileErrorKind::DiskFull, kLog});
        EXPECT_THROW(AppendSentRecord("x; ", "lost"), FileError);
        EXPECT_EQ(ReadBytes(kLog), "first\r\n") << static_cast<int>(step);
        AppendSentRecord("y; ", "kept");
        EXPECT_EQ(ReadBytes(kLog), "first\r\n9:05:07; y; kept\r\n") << static_cast<int>(step);
    }
}

// The items of a day as strings of their own, to compare.
std::vector<std::string> Items(const SentDay& day) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < day.ItemCount(); ++i) items.emplace_back(day.Item(i));
    return items;
}

TEST_F(SentLogTest, ADayIsReadBackAsLinesAndSeparators) {
    // With no log for the day, LoadSentDay returns an empty optional rather than an empty day.
    EXPECT_FALSE(LoadSentDay(now_).has_value());
    // A folder of the log's name is no log either.
    std::filesystem::create_directory(kLog);
    EXPECT_FALSE(LoadSentDay(now_).has_value());
    std::filesystem::remove(kLog);

    struct Case {
        const char* name;
        std::string log;
        std::vector<std::string> items;
    };
    // Each line read is followed by a " " separator, even an unended last line, and an empty file
    // gives no items. LF alone ends a line, a lone CR is dropped ("b\rc\r\r\n" gives "bc"), Ctrl-Z
    // stops the reading, and any other byte is kept as text.
    const Case cases[] = {
        {"empty", "", {}},
        {"one line", "one; a\r\n", {"one; a", " "}},
        {"empty line, last line unended", "one; a\r\n\r\n  three  ", {"one; a", " ", "", " ", "  three  ", " "}},
        {"LF alone, lone CRs dropped", "a\nb\rc\r\r\n\rd\r", {"a", " ", "bc", " ", "d", " "}},
        {"Ctrl-Z ends the log", "a\r\nb\x1A\r\nc\r\n", {"a", " ", "b", " "}},
        {"every other byte is text", std::string("\t\0\xE1\xFF;\r\n", 7), {std::string("\t\0\xE1\xFF;", 5), " "}},
    };
    for (const Case& c : cases) {
        WriteBytes(kLog, c.log);
        // The 15th at midnight names the same file as kLog.
        auto day = LoadSentDay(platform::DateTime{2024, 3, 15, 0, 0, 0});
        ASSERT_TRUE(day.has_value()) << c.name;
        EXPECT_EQ(Items(*day), c.items) << c.name;
    }
}

TEST_F(SentLogTest, AFailureWhileReadingIsRaised) {
    WriteBytes(kLog, "a\r\nb\r\n");
    store::InjectFileFault({FileStep::ReadLine, FileErrorKind::IoError, kLog, 2});
    // The fault is injected while the file is read, so FileError must come out of LoadSentDay
    // instead of yielding a partial day.
    EXPECT_THROW(LoadSentDay(now_), FileError);
}

TEST_F(SentLogTest, ARecordWaitsWhileAnotherSenderHoldsTheLock) {
    WriteBytes(kLog, "first\r\n");
    // A second FileLock on kLockFile plays another sender. An Acquire result of 0 means the lock
    // is held.
    auto other = std::make_unique<platform::FileLock>();
    ASSERT_EQ(other->Acquire(kLockFile), 0);
    std::atomic<bool> done = false;
    std::thread sender([&] {
        AppendSentRecord("x; ", "waited");
        done = true;
    });
    // After 200 ms the sender must still be blocked with the file unchanged. This shows the append
    // waits for the lock rather than failing or skipping it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done);
    EXPECT_EQ(ReadBytes(kLog), "first\r\n");
    // Destroying the lock releases it, which lets the waiting append finish before the join.
    other.reset();
    sender.join();
    EXPECT_EQ(ReadBytes(kLog), "first\r\n9:05:07; x; waited\r\n");
}

// A failure while taking the lock aborts the record. A lock file that cannot be created is passed
// over, and the record is still written.
TEST_F(SentLogTest, AFailingLockStopsTheRecordButALockFileThatCannotBeMadeDoesNot) {
    // The second half relies on POSIX permission bits on a folder, which Windows does not honour
    // the same way.
    if (test::kOnWindows) GTEST_SKIP() << "a folder's POSIX permission bits";
    store::InjectFileFault({FileStep::Lock, FileErrorKind::IoError, kLockFile});
    EXPECT_THROW(AppendSentRecord("x; ", "lost"), FileError);
    // The injected lock fault throws before the log is ever created.
    EXPECT_FALSE(Exists(kLog));

    // A start directory that takes no new file, with a log that may be written.
    WriteBytes(kLog, "first\r\n");
    namespace fs = std::filesystem;
    fs::permissions(kLog, fs::perms::all);
    // The log itself stays writable to everyone, but the folder allows only reading and searching,
    // so no new lock file can be created in it.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    // The append runs as an unprivileged user, for whom these permission bits are enforced.
    const int result = AsUnprivilegedUser([] {
        AppendSentRecord("y; ", "kept");
        return 0;
    });
    // Full rights come back before the checks, so the folder stays usable whatever the result.
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(result, 0);
    // No lock file was made, yet the record was appended.
    EXPECT_FALSE(Exists(kLockFile));
    EXPECT_EQ(ReadBytes(kLog), "first\r\n9:05:07; y; kept\r\n");
}

}  // namespace
}  // namespace vornik::dispatch
