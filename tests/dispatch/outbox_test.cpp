/*
 * Checks the outbox side of dispatch: reading and writing sendcfg.txt, the server's ready markers,
 * message file names, and sends to one number and to a group. It also covers how the message
 * counter moves and is stored when files or steps fail, the user message for each outcome,
 * accented names on a UTF-8 file system, and each publish method. Faults come from
 * store::InjectFileFault, aimed at a step and, where given, at one file.
 */
#include "dispatch/outbox.h"

#include "dispatch/dispatch_fixture.h"
#include "platform/system.h"
#include "store/cp1250.h"
#include "store/groups.h"
#include "store/text_file.h"
#include "support/file_error_check.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vornik::dispatch {
namespace {

using store::FileError;
using store::FileErrorKind;
using store::FileStep;
using Names = std::vector<std::string>;

class OutboxTest : public DispatchTest {};

TEST_F(OutboxTest, LoadsStoredSettingsByTheLineRules) {
    // The first line is the outbox, trimmed and given a trailing backslash, with empty meaning
    // .\\. The counter is the next non-blank line, 0 when there is none, and a leading $ reads it
    // as hexadecimal, so $10 gives 16.
    const std::tuple<std::string, std::string, std::int32_t> cases[] = {
        {"S:\\Outbox\\\r\n17\r\n", "S:\\Outbox\\", 17},
        {"  S:\\Outbox  \r\n", "S:\\Outbox\\", 0},
        {"\r\n5\r\n", ".\\", 5},
        {"   \r\n", ".\\", 0},
        {"", ".\\", 0},
        {"out\r\n\r\n  \r\n-3\r\n", "out\\", -3},
        {"S:/Outbox\r\n$10", "S:/Outbox\\", 16},
    };
    for (const auto& [bytes, dir, counter] : cases) {
        WriteBytes("sendcfg.txt", bytes);
        DispatchSettings loaded;
        LoadDispatchSettings(loaded);
        EXPECT_EQ(loaded.OutboxDir, dir) << bytes;
        EXPECT_EQ(loaded.MessageCounter, counter) << bytes;
        // The start directory and the station name come from the platform, not from the file.
        EXPECT_EQ(loaded.StartDir, platform::CurrentDir());
        EXPECT_EQ(loaded.StationName, platform::ComputerName());
    }
}

TEST_F(OutboxTest, WithoutStoredSettingsTheOutboxIsTheCurrentDirectory) {
    DispatchSettings loaded;
    LoadDispatchSettings(loaded);
    EXPECT_EQ(loaded.OutboxDir, ".\\");
    EXPECT_EQ(loaded.MessageCounter, 0);
    // Loading alone does not create the settings file.
    EXPECT_FALSE(Exists("sendcfg.txt"));
}

TEST_F(OutboxTest, AnInvalidStoredCounterIsReportedButTheStoredOutboxStaysInForce) {
    WriteBytes("sendcfg.txt", "out\\\r\n12a\r\n");
    DispatchSettings loaded;
    // The bad counter throws after the outbox line has been taken, and the counter stays 0.
    EXPECT_TRUE(test::FailsWith([&] { LoadDispatchSettings(loaded); }, FileErrorKind::InvalidNumber));
    EXPECT_EQ(loaded.OutboxDir, "out\\");
    EXPECT_EQ(loaded.MessageCounter, 0);
    EXPECT_EQ(loaded.StationName, platform::ComputerName());
    EXPECT_EQ(loaded.StartDir, platform::CurrentDir());

    // The next send goes to the stored outbox and mends the stored settings.
    loaded.StationName = "PC01";
    // Counter 0 plus one gives PC011.txt, and the rewrite stores the outbox with counter 1.
    EXPECT_EQ(SendToNumber(loaded, "1", "", "t"), SendOutcome::Sent);
    EXPECT_EQ(OutboxFiles(), Names{"PC011.txt"});
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "out\\\r\n1\r\n");
}

TEST_F(OutboxTest, SetOutboxDirCompletesThePathAndTakesTheStoredCounterBack) {
    const std::pair<const char*, const char*> paths[] = {
        {"", ".\\"}, {"   ", ".\\"}, {"S:\\Outbox\\", "S:\\Outbox\\"}, {" S:/Outbox ", "S:/Outbox\\"}};
    for (const auto& [typed, stored] : paths) {
        // The typed text is trimmed and completed with a backslash; each pass writes counter 0.
        SetOutboxDir(settings_, typed);
        EXPECT_EQ(settings_.OutboxDir, stored);
        EXPECT_EQ(ReadBytes("sendcfg.txt"), std::string(stored) + "\r\n0\r\n");
    }

    WriteBytes("sendcfg.txt", "old\\\r\n7\r\n");
    settings_.MessageCounter = 12;
    SetOutboxDir(settings_, "new");
    // The stored 7 wins over the in-memory 12.
    EXPECT_EQ(settings_.MessageCounter, 7);
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "new\\\r\n7\r\n");
}

TEST_F(OutboxTest, SetOutboxDirKeepsEverythingWhenTheStoredCounterIsInvalid) {
    WriteBytes("sendcfg.txt", "old\\\r\nx\r\n");
    settings_.MessageCounter = 4;
    // The invalid stored counter throws before anything changes: the outbox and the file keep
    // their old values.
    EXPECT_THROW(SetOutboxDir(settings_, "new"), FileError);
    EXPECT_EQ(settings_.OutboxDir, "out\\");
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "old\\\r\nx\r\n");
}

TEST_F(OutboxTest, TheServerIsReadyOnlyWithItsMarkerAndWithoutTheErrorMarker) {
    // Ready needs outbox.$$$ as a file and errorlog.$$$ absent; a directory with the marker's name
    // does not count.
    EXPECT_TRUE(ServerReady(settings_));
    WriteBytes("out/errorlog.$$$", "trouble");
    EXPECT_FALSE(ServerReady(settings_));
    std::filesystem::remove("out/errorlog.$$$");
    std::filesystem::remove("out/outbox.$$$");
    EXPECT_FALSE(ServerReady(settings_));
    std::filesystem::create_directory("out/outbox.$$$");
    EXPECT_FALSE(ServerReady(settings_));
}

TEST_F(OutboxTest, MessageFilesAreNamedAfterTheStationAndTheNumber) {
    settings_.OutboxDir = "S:\\Outbox\\";
    // The name is station, then counter, then .txt. An empty station leaves the number alone, and
    // a negative number keeps its sign.
    EXPECT_EQ(MessageFileName(settings_, 17), "S:\\Outbox\\PC0117.txt");
    settings_.StationName.clear();
    EXPECT_EQ(MessageFileName(settings_, 17), "S:\\Outbox\\17.txt");
    EXPECT_EQ(MessageFileName(settings_, -2), "S:\\Outbox\\-2.txt");
}

TEST_F(OutboxTest, SendingToANumberWritesTheFileStoresTheCounterAndLogs) {
    // The number loses its dash and space. The file holds the number line and then the text, each
    // ending in CR LF. The log line joins the time, a blank name, the number and the text, with
    // the text's CR LF written as two spaces.
    EXPECT_EQ(SendToNumber(settings_, "1-2 3", "", "Hello\r\nthere"), SendOutcome::Sent);
    EXPECT_EQ(OutboxFiles(), Names{"PC011.txt"});
    EXPECT_EQ(ReadBytes("out/PC011.txt"), "123\r\nHello\r\nthere\r\n");
    EXPECT_EQ(settings_.MessageCounter, 1);
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "out\\\r\n1\r\n");
    EXPECT_EQ(ReadBytes(kLog), "9:05:07; ;123; Hello  there\r\n");

    // When the second argument is given, the log shows it where the first line had a blank and the
    // digits, and the text keeps its semicolons.
    EXPECT_EQ(SendToNumber(settings_, "555", "Anna;06-1 2", "x;y"), SendOutcome::Sent);
    EXPECT_EQ(OutboxFiles(), (Names{"PC011.txt", "PC012.txt"}));
    EXPECT_EQ(ReadBytes("out/PC012.txt"), "555\r\nx;y\r\n");
    EXPECT_EQ(ReadBytes(kLog), "9:05:07; ;123; Hello  there\r\n9:05:07; Anna;06-1 2; x;y\r\n");
}

TEST_F(OutboxTest, TheFirstSendOfAFirstStartGoesToTheCurrentDirectory) {
    WriteBytes("outbox.$$$", "");
    DispatchSettings first;
    LoadDispatchSettings(first);
    EXPECT_EQ(SendToNumber(first, "1", "", "t"), SendOutcome::Sent);
    EXPECT_EQ(ReadBytes(first.StationName + "1.txt"), "1\r\nt\r\n");
    EXPECT_EQ(ReadBytes("sendcfg.txt"), ".\\\r\n1\r\n");
}

TEST_F(OutboxTest, RefusedSendsWriteNothing) {
    // An empty number or an empty text is refused before any file is written.
    EXPECT_EQ(SendToNumber(settings_, "", "", "text"), SendOutcome::FieldEmpty);
    EXPECT_EQ(SendToNumber(settings_, "123", "", ""), SendOutcome::FieldEmpty);
    // A phone text of blanks is not empty; the file's first line is.
    EXPECT_EQ(SendToNumber(settings_, " - ", "", "t"), SendOutcome::Sent);
    EXPECT_EQ(ReadBytes("out/PC011.txt"), "\r\nt\r\n");

    // With the error marker present, ServerNotReady comes back even for empty fields, so readiness
    // is checked first; nothing is written and the counter stays 1.
    WriteBytes("out/errorlog.$$$", "");
    EXPECT_EQ(SendToNumber(settings_, "", "", ""), SendOutcome::ServerNotReady);
    EXPECT_EQ(SendToGroup(settings_, "", ""), SendOutcome::ServerNotReady);
    EXPECT_EQ(OutboxFiles(), Names{"PC011.txt"});
    EXPECT_EQ(settings_.MessageCounter, 1);
}

TEST_F(OutboxTest, AMessageFileThatCannotBeCreatedIsNotWritableAndTheCounterStays) {
    settings_.MessageCounter = 5;
    // The markers are there, but the files would go into a folder that does not exist.
    settings_.StationName = "missing\\PC";
    EXPECT_EQ(SendToNumber(settings_, "1", "", "t"), SendOutcome::OutboxNotWritable);
    settings_.StationName = "PC01";
    // An access failure while creating the temporary file or publishing it also reads as not
    // writable, and leaves no temporary behind.
    for (FileStep step : {FileStep::CreateTemporary, FileStep::Publish}) {
        store::InjectFileFault({step, FileErrorKind::AccessDenied, {}});
        EXPECT_EQ(SendToNumber(settings_, "1", "", "t"), SendOutcome::OutboxNotWritable);
    }
    EXPECT_EQ(DirectoryNames("out"), Names{"outbox.$$$"});

    // None of these failures moved the counter, stored the settings or wrote a log.
    EXPECT_EQ(settings_.MessageCounter, 5);
    EXPECT_TRUE(OutboxFiles().empty());
    EXPECT_FALSE(Exists("sendcfg.txt"));
    EXPECT_FALSE(Exists(kLog));
}

TEST_F(OutboxTest, AWaitingMessageFileIsNeverOverwritten) {
    WriteBytes("out/PC013.txt", "waiting\r\n");
    WriteBytes("out/PC014.txt", "waiting too\r\n");
    settings_.MessageCounter = 2;
    // From counter 2, numbers 3 and 4 are taken, so the message goes to 5 and the counter follows.
    EXPECT_EQ(SendToNumber(settings_, "1", "", "new"), SendOutcome::Sent);
    EXPECT_EQ(ReadBytes("out/PC013.txt"), "waiting\r\n");
    EXPECT_EQ(ReadBytes("out/PC014.txt"), "waiting too\r\n");
    EXPECT_EQ(ReadBytes("out/PC015.txt"), "1\r\nnew\r\n");
    EXPECT_EQ(settings_.MessageCounter, 5);
}

TEST_F(OutboxTest, TheCounterWrapsToOneAfterItsLargestValue) {
    // The largest 32-bit value steps to 1, not to 0 or a negative number.
    settings_.MessageCounter = 2147483647;
    EXPECT_EQ(SendToNumber(settings_, "1", "", "t"), SendOutcome::Sent);
    EXPECT_EQ(settings_.MessageCounter, 1);
    EXPECT_TRUE(Exists("out/PC011.txt"));
}

TEST_F(OutboxTest, SendingToAGroupWritesOneFilePerMemberLineInFileOrder) {
    // The space in the group name is dropped for the file name. Each line makes one file, blank
    // and repeated lines included. The number is what follows the first semicolon, or the whole
    // line when there is none, with spaces and dashes removed: 30-1 gives 301, and x;a;b gives
    // a;b.
    WriteBytes("Csoport1.grp", "Zoli;30-1\r\nAnna;1 2\r\n\r\nnosemicolon\r\nAnna;1 2\r\nx;a;b\r\n");
    EXPECT_EQ(SendToGroup(settings_, "Csoport 1", "Hi"), SendOutcome::Sent);
    EXPECT_EQ(OutboxFiles(), (Names{"PC011.txt", "PC012.txt", "PC013.txt", "PC014.txt", "PC015.txt", "PC016.txt"}));
    const char* firstLines[] = {"301", "12", "", "nosemicolon", "12", "a;b"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ReadBytes("out/PC01" + std::to_string(i + 1) + ".txt"), std::string(firstLines[i]) + "\r\nHi\r\n");
    }
    // The counter is stored once, at 6, and a single log line names the group, with an empty
    // number field.
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "out\\\r\n6\r\n");
    EXPECT_EQ(ReadBytes(kLog), "9:05:07; Csoport 1; ; Hi\r\n");
}

TEST_F(OutboxTest, AnEmptyGroupStillStoresAndLogs) {
    WriteBytes("Empty.grp", "");
    settings_.MessageCounter = 3;
    // No member files are written, yet the unchanged counter 3 is stored and the send is logged.
    EXPECT_EQ(SendToGroup(settings_, "Empty", "Hi"), SendOutcome::Sent);
    EXPECT_TRUE(OutboxFiles().empty());
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "out\\\r\n3\r\n");
    EXPECT_EQ(ReadBytes(kLog), "9:05:07; Empty; ; Hi\r\n");
}

TEST_F(OutboxTest, GroupsThatCannotBeFoundSendNothing) {
    WriteBytes("Kis Csop.grp", "a;1\r\n");
    EXPECT_EQ(SendToGroup(settings_, "", "Hi"), SendOutcome::FieldEmpty);
    EXPECT_EQ(SendToGroup(settings_, "G", ""), SendOutcome::FieldEmpty);
    // Blanks are not empty but name no group. A space inside the name is dropped, so Kis Csop does
    // not find Kis Csop.grp. A path and a directory named .grp are not groups either.
    EXPECT_EQ(SendToGroup(settings_, "   ", "Hi"), SendOutcome::GroupNotFound);
    EXPECT_EQ(SendToGroup(settings_, "Kis Csop", "Hi"), SendOutcome::GroupNotFound);
    EXPECT_EQ(SendToGroup(settings_, "../Kis", "Hi"), SendOutcome::GroupNotFound);
    std::filesystem::create_directory("Mappa.grp");
    EXPECT_EQ(SendToGroup(settings_, "Mappa", "Hi"), SendOutcome::GroupNotFound);
    EXPECT_TRUE(OutboxFiles().empty());
    EXPECT_FALSE(Exists(kLog));
}

TEST_F(OutboxTest, AGroupSendThatStopsPartWayStoresTheCounterItReached) {
    WriteBytes("sendcfg.txt", "out\\\r\n10\r\n");
    settings_.MessageCounter = 10;
    WriteBytes("G.grp", "a;1\r\nb;2\r\nc;3\r\nd;4\r\ne;5\r\n");
    // Publishing the third member's file fails. Files 11 and 12 are in place, the counter 12 they
    // reached is stored, the outcome is not writable, and no log is written.
    store::InjectFileFault({FileStep::Publish, FileErrorKind::AccessDenied, "out\\PC0113.txt"});
    EXPECT_EQ(SendToGroup(settings_, "G", "Hi"), SendOutcome::OutboxNotWritable);
    EXPECT_EQ(OutboxFiles(), (Names{"PC0111.txt", "PC0112.txt"}));
    EXPECT_EQ(settings_.MessageCounter, 12);
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "out\\\r\n12\r\n");
    EXPECT_FALSE(Exists(kLog));
}

TEST_F(OutboxTest, AMessageThatCannotBeWrittenWholeNeverReachesTheOutbox) {
    for (FileStep step : {FileStep::Write, FileStep::Close}) {
        settings_.MessageCounter = 7;
        store::InjectFileFault({step, FileErrorKind::DiskFull, "out\\PC018.txt"});
        // A disk-full write or close throws instead of giving an outcome, and no part of the file
        // reaches the outbox.
        EXPECT_TRUE(test::FailsWith([&] { SendToNumber(settings_, "1", "", "t"); }, FileErrorKind::DiskFull));
        EXPECT_EQ(settings_.MessageCounter, 7);
        EXPECT_EQ(DirectoryNames("out"), Names{"outbox.$$$"});
        EXPECT_FALSE(Exists("sendcfg.txt"));
        EXPECT_FALSE(Exists(kLog));
    }
}

TEST_F(OutboxTest, AFailureAfterAFileWasPlacedStillStoresTheCounter) {
    settings_.MessageCounter = 7;
    WriteBytes("G.grp", "a;1\r\nb;2\r\nc;3\r\n");
    // The first member's PC018 is placed before PC019's write fails, so counter 8 is stored while
    // the error still goes to the caller.
    store::InjectFileFault({FileStep::Write, FileErrorKind::DiskFull, "out\\PC019.txt"});
    EXPECT_THROW(SendToGroup(settings_, "G", "t"), FileError);
    EXPECT_EQ(settings_.MessageCounter, 8);
    EXPECT_EQ(DirectoryNames("out"), (Names{"PC018.txt", "outbox.$$$"}));
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "out\\\r\n8\r\n");
    EXPECT_FALSE(Exists(kLog));
}

TEST_F(OutboxTest, AFailedSettingsRewriteKeepsTheOldSettings) {
    WriteBytes("sendcfg.txt", "out\\\r\n0\r\n");
    // The send's own rewrite fails, and so does the second try that stores the counter it reached.
    store::InjectFileFault({FileStep::Write, FileErrorKind::DiskFull, "sendcfg.txt"});
    store::InjectFileFault({FileStep::Write, FileErrorKind::DiskFull, "sendcfg.txt"});
    EXPECT_THROW(SendToNumber(settings_, "1", "", "t"), FileError);
    // With both rewrites failing, the old settings bytes stay, even though the message file is
    // already placed.
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "out\\\r\n0\r\n");
    EXPECT_TRUE(Exists("out/PC011.txt"));
}

TEST_F(OutboxTest, OutcomeMessagesAreTheUsersTexts) {
    // The messages are Windows-1250 bytes, turned into UTF-8 for the comparison; GroupNotFound has
    // no text of its own.
    auto utf8 = [](SendOutcome o, SendMode m) { return store::Utf8FromCp1250(OutcomeMessage(o, m)); };
    EXPECT_EQ(utf8(SendOutcome::Sent, SendMode::ToNumber), "SMS bekerült az Outboxba");
    EXPECT_EQ(utf8(SendOutcome::Sent, SendMode::ToGroup), "Üzenetek bekerültek az Outboxba");
    EXPECT_EQ(utf8(SendOutcome::ServerNotReady, SendMode::ToGroup),
              "Hiba! SMS kiszolgáló program nem működik, vagy az Outbox útvonal rossz, vagy nincs hálózat!");
    EXPECT_EQ(utf8(SendOutcome::FieldEmpty, SendMode::ToNumber), "Telefonszám, vagy SMS szöveg üres!");
    EXPECT_EQ(utf8(SendOutcome::FieldEmpty, SendMode::ToGroup), "Címzett mező, vagy SMS szöveg üres!");
    EXPECT_EQ(utf8(SendOutcome::OutboxNotWritable, SendMode::ToNumber),
              "Az Outbox nem elérhető, vagy nincs írási jogosultsága!");
    EXPECT_EQ(utf8(SendOutcome::GroupNotFound, SendMode::ToGroup), "");
}

TEST_F(OutboxTest, AnAccentedOutboxAndAnAccentedGroupWorkOnAUtf8FileSystem) {
    if (test::kOnWindows) GTEST_SKIP() << "UTF-8 file names; Windows takes the Windows-1250 bytes as they are";
    // "Kimenő" and "Család" on the disk in UTF-8, as the program holds them in Windows-1250.
    std::filesystem::create_directory("Kimen\xC5\x91");
    WriteBytes("Kimen\xC5\x91/outbox.$$$", "");
    // The Windows-1250 name given is found in its UTF-8 form on disk, while sendcfg.txt keeps the
    // Windows-1250 bytes.
    SetOutboxDir(settings_, "Kimen\xF5");
    EXPECT_TRUE(ServerReady(settings_));
    store::GroupList groups;
    store::AddGroupMember("Csal\xE1" "d", "Anna;1", groups);
    EXPECT_TRUE(Exists("Csal\xC3\xA1" "d.grp"));

    EXPECT_EQ(SendToGroup(settings_, "Csal\xE1" "d", "Hi"), SendOutcome::Sent);
    EXPECT_EQ(DirectoryNames("Kimen\xC5\x91"), (Names{"PC011.txt", "outbox.$$$"}));
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "Kimen\xF5\\\r\n1\r\n");
}

TEST_F(OutboxTest, EveryWayOfPublishingPlacesWholeFilesUnderFreeNumbers) {
    for (auto method : {store::PublishMethod::RenameNoReplace, store::PublishMethod::LinkAndUnlink,
                        store::PublishMethod::CreateInPlace}) {
        store::ForcePublishMethodForTesting(method);
        // Each round starts at counter 0 with PC012 waiting, so the two members take 1 and 3 and
        // the counter ends at 3.
        settings_.MessageCounter = 0;
        WriteBytes("out/PC012.txt", "waiting\r\n");
        WriteBytes("G.grp", "a;1\r\nb;2\r\n");
        EXPECT_EQ(SendToGroup(settings_, "G", "Hi"), SendOutcome::Sent);
        EXPECT_EQ(DirectoryNames("out"), (Names{"PC011.txt", "PC012.txt", "PC013.txt", "outbox.$$$"}));
        EXPECT_EQ(ReadBytes("out/PC012.txt"), "waiting\r\n");
        EXPECT_EQ(ReadBytes("out/PC013.txt"), "2\r\nHi\r\n");
        EXPECT_EQ(settings_.MessageCounter, 3);
        // Clears the .txt files, keeping the marker, so the next method starts from the same
        // outbox.
        for (const auto& name : OutboxFiles()) std::filesystem::remove("out/" + name);
    }
}

TEST_F(OutboxTest, AFailingLockAfterTheMessageWasPlacedStillStoresTheCounter) {
    // The lock fails after the message is placed: the send throws, yet counter 1 is stored and no
    // log is written.
    store::InjectFileFault({FileStep::Lock, FileErrorKind::IoError, kLockFile});
    EXPECT_THROW(SendToNumber(settings_, "1", "", "t"), FileError);
    EXPECT_EQ(OutboxFiles(), Names{"PC011.txt"});
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "out\\\r\n1\r\n");
    EXPECT_FALSE(Exists(kLog));
}

}  // namespace
}  // namespace vornik::dispatch
