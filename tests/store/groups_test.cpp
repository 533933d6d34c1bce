/*
 * Checks the group store against real files in a start directory: the index grpnames.grp, one
 * member file per group key, and the cascade that takes a contact out of every indexed group. Each
 * test writes raw bytes, calls a store function and reads the bytes back, so the expected strings
 * fix the exact file format, CR LF endings included. Faults planted with InjectFileFault make one
 * chosen file step fail, which shows that a failed rewrite leaves the old file intact. On POSIX,
 * steps that could block forever run in a forked child with a time limit.
 */
#include "store/groups.h"

#include "store/text_file.h"
#include "support/file_error_check.h"
#include "support/start_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vornik::store {
namespace {

// Relative names such as grpnames.grp resolve in the fixture's start directory; the DirectoryNames
// checks further down show it holds nothing a test did not make.
class GroupsTest : public test::StartDirTest {};

using Lines = std::vector<std::string>;

// With no index, loading creates it as an empty file instead of failing.
TEST_F(GroupsTest, LoadingNamesCreatesAMissingIndex) {
    EXPECT_TRUE(LoadGroupNames().Empty());
    EXPECT_TRUE(Exists("grpnames.grp"));
    EXPECT_EQ(ReadBytes("grpnames.grp"), "");

    WriteBytes("grpnames.grp", "Zeta\r\n Alfa \r\n\r\n");
    // Lines are trimmed and sorted, and the blank line is kept as an empty name: "Zeta", " Alfa ",
    // "" become "", "Alfa", "Zeta".
    EXPECT_EQ(LoadGroupNames().Items(), (Lines{"", "Alfa", "Zeta"}));

    // A directory in the index's place is no index, and none can be made there.
    std::filesystem::remove("grpnames.grp");
    std::filesystem::create_directory("grpnames.grp");
    // FailsWith checks both the error kind and the file name the error carries.
    EXPECT_TRUE(test::FailsWith([] { LoadGroupNames(); }, FileErrorKind::AccessDenied, "grpnames.grp"));
}

TEST_F(GroupsTest, MembersAreReadFromTheFileNamedAsTheTextStands) {
    WriteBytes("Kis Csop.grp", "b;2\r\n a;1 \r\n");
    WriteBytes("KisCsop.grp", "other;9\r\n");
    // Loading keeps the blank, so "Kis Csop" reads Kis Csop.grp and never KisCsop.grp. Adding,
    // rewriting and counting drop blanks from the key instead.
    EXPECT_EQ(LoadGroupMembers("Kis Csop").Items(), (Lines{"a;1", "b;2"}));
    EXPECT_EQ(LoadGroupMembers("KisCsop").Items(), Lines{"other;9"});
    EXPECT_TRUE(LoadGroupMembers("None").Empty());
    // A name that leaves the start directory reads as an empty group rather than failing.
    EXPECT_TRUE(LoadGroupMembers("../etc").Empty());
    std::filesystem::create_directory("Mappa.grp");
    // A directory in the member file's place also reads as an empty group.
    EXPECT_TRUE(LoadGroupMembers("Mappa").Empty());
}

TEST_F(GroupsTest, TheFirstMemberCreatesTheGroupLaterOnesAppend) {
    WriteBytes("grpnames.grp", "Old\r\n");
    GroupList groups({"Old"});

    // The key is the name without blanks ("Uj Csop" gives "UjCsop"), while the member line is
    // written as given, blanks and all.
    auto first = AddGroupMember("Uj Csop", " Anna;1 ", groups);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Key, "UjCsop");
    EXPECT_TRUE(first->Created);
    // A created group's key is appended to both the in-memory list and the index file.
    EXPECT_EQ(groups.Items(), (Lines{"Old", "UjCsop"}));
    EXPECT_EQ(ReadBytes("grpnames.grp"), "Old\r\nUjCsop\r\n");
    EXPECT_EQ(ReadBytes("UjCsop.grp"), " Anna;1 \r\n");

    // A second add under the same key appends the line again and leaves the index alone, so
    // duplicate members are allowed.
    auto again = AddGroupMember("UjCsop", " Anna;1 ", groups);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->Created);
    EXPECT_EQ(groups.Size(), 2u);
    EXPECT_EQ(ReadBytes("grpnames.grp"), "Old\r\nUjCsop\r\n");
    EXPECT_EQ(ReadBytes("UjCsop.grp"), " Anna;1 \r\n Anna;1 \r\n");
}

// Without an index file the key still goes into the list, and the index is not created.
TEST_F(GroupsTest, WithoutAnIndexANewKeyIsRecordedInTheListAlone) {
    GroupList groups;
    auto added = AddGroupMember("G", "a;1", groups);
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->Created);
    EXPECT_EQ(groups.Items(), Lines{"G"});
    EXPECT_FALSE(Exists("grpnames.grp"));
}

TEST_F(GroupsTest, AnEmptyKeyAddsNothing) {
    WriteBytes("grpnames.grp", "");
    GroupList groups;
    // Blanks only leave an empty key, so the result is empty: no ".grp" file appears and the index
    // stays as it was.
    EXPECT_FALSE(AddGroupMember("   ", "a;1", groups));
    EXPECT_TRUE(groups.Empty());
    EXPECT_FALSE(Exists(".grp"));
    EXPECT_EQ(ReadBytes("grpnames.grp"), "");
}

TEST_F(GroupsTest, KeysThatCannotNameAMemberFileAreRefused) {
    WriteBytes("grpnames.grp", "");
    // Refused are path separators, a drive colon, wildcards, quotes, angle brackets, a pipe,
    // control characters, device names in any case and with an extension, the index's own name in
    // any case, and a few other byte values.
    const char* refused[] = {"a/b", "a\\b", "c:x", "a*", "why?", "\"q\"", "<a>", "a|b", "tab\there",
                             "CON",  "con",  "Nul", "com1", "LPT9", "aux.x", "grpnames", "GrpNames", "del\x7F", "c1\x81", "c1\x98"};
    for (const char* name : refused) {
        GroupList groups;
        // Each refused key throws InvalidFileName before it reaches the list, and DeleteGroup just
        // answers false for it.
        EXPECT_TRUE(test::FailsWith([&] { AddGroupMember(name, "a;1", groups); }, FileErrorKind::InvalidFileName))
            << name;
        EXPECT_TRUE(groups.Empty()) << name;
        EXPECT_FALSE(DeleteGroup(name)) << name;
    }
    // No refused key touched the index.
    EXPECT_EQ(ReadBytes("grpnames.grp"), "");
    // Names that merely look alike are fine.
    GroupList groups;
    // Only whole device names and the exact index name are refused; longer names that start with
    // them pass.
    for (const char* name : {"CONtact", "COM10", "grpname", "a.b"}) EXPECT_TRUE(AddGroupMember(name, "a;1", groups));
}

TEST_F(GroupsTest, RewritingWritesTheSortedTrimmedListToTheKeysFile) {
    WriteBytes("UjCsop.grp", "c;3\r\na;1\r\nb;2\r\n");
    MemberList members({"c;3", "a;1", "b;2"});
    members.RemoveAt(1);
    // MemberList sorts its input to a;1, b;2, c;3, and RemoveAt(1) drops b;2, so the file holds
    // a;1 and c;3. The key again loses its blank.
    RewriteGroup("Uj Csop", members);
    EXPECT_EQ(ReadBytes("UjCsop.grp"), "a;1\r\nc;3\r\n");

    // An empty member list leaves an empty file; the group file is not deleted.
    RewriteGroup("UjCsop", MemberList{});
    EXPECT_TRUE(Exists("UjCsop.grp"));
    EXPECT_EQ(ReadBytes("UjCsop.grp"), "");

    // A rewrite only replaces an existing member file and never creates one.
    RewriteGroup("Missing", MemberList({"a;1"}));
    EXPECT_FALSE(Exists("Missing.grp"));
}

TEST_F(GroupsTest, AFailedRewriteLeavesTheMembersWhole) {
    WriteBytes("G.grp", "a;1\r\nb;2\r\n");
    // An empty file name in the fault matches whatever file the step writes.
    InjectFileFault({FileStep::Write, FileErrorKind::DiskFull, {}});
    EXPECT_THROW(RewriteGroup("G", MemberList({"a;1"})), FileError);
    // The old content survives the failed write, so the new lines are not written into G.grp
    // itself before they are complete.
    EXPECT_EQ(ReadBytes("G.grp"), "a;1\r\nb;2\r\n");
}

TEST_F(GroupsTest, DeletingRemovesEveryIndexLineOfTheKey) {
    // The index holds a key with blanks, a blank line, a lower-case key and another key with a
    // blank.
    WriteBytes("grpnames.grp", "Alfa\r\nKis Csop\r\n\r\nKisCsop\r\nkiscsop\r\nBe ta\r\n");
    WriteBytes("KisCsop.grp", "a;1\r\n");
    EXPECT_TRUE(DeleteGroup("KisCsop"));
    EXPECT_FALSE(Exists("KisCsop.grp"));
    // Lines whose key without blanks equals "KisCsop" go. "kiscsop" stays because case counts, the
    // blank line stays, and the surviving "Be ta" is written back as "Beta".
    EXPECT_EQ(ReadBytes("grpnames.grp"), "Alfa\r\n\r\nkiscsop\r\nBeta\r\n");
    // The index is rewritten through grpnames.$$$, and that temporary is gone afterwards.
    EXPECT_FALSE(Exists("grpnames.$$$"));
}

TEST_F(GroupsTest, DeletingAGroupWithoutMemberFileChangesNothing) {
    WriteBytes("grpnames.grp", "Ghost\r\n");
    // With no member file, DeleteGroup answers false and never touches the index.
    EXPECT_FALSE(DeleteGroup("Ghost"));
    EXPECT_EQ(ReadBytes("grpnames.grp"), "Ghost\r\n");
}

TEST_F(GroupsTest, AFailedIndexRewriteLeavesTheIndexWhole) {
    WriteBytes("grpnames.grp", "A\r\nB\r\n");
    WriteBytes("A.grp", "");
    InjectFileFault({FileStep::Rename, FileErrorKind::AccessDenied, {}});
    // The index rewrite fails at its rename, so the old index stays byte for byte.
    EXPECT_THROW(DeleteGroup("A"), FileError);
    EXPECT_EQ(ReadBytes("grpnames.grp"), "A\r\nB\r\n");

    WriteBytes("B.grp", "");
    std::filesystem::remove("grpnames.grp");
    // A missing index is a failure.
    EXPECT_TRUE(test::FailsWith([] { DeleteGroup("B"); }, FileErrorKind::MissingFile));
    // The member file is erased before the missing index is found, so a failed delete can still
    // have removed it.
    EXPECT_FALSE(Exists("B.grp"));
}

TEST_F(GroupsTest, TheCascadeTakesOutOnlyWholeLinesEqualToTheContactUnderTheReadingRules) {
    using namespace std::string_literals;
    // What a member file holds before and after the contact "Bela;2" is deleted.
    const std::pair<std::string, std::string> cases[] = {
        {"Bela;23\r\nxBela;2\r\nBela;2 \r\nBela;\r\n", "Bela;23\r\nxBela;2\r\nBela;2 \r\nBela;\r\n"},
        {"Bela;23\r\nBela;2\r\n", "Bela;23\r\n"},
        {"Anna;1\r\nBela;2", "Anna;1\r\n"},
        {"Bela;2", ""},
        {"Bela;2\r\nAnna;1\r\nBela;2\r\n", "Anna;1\r\n"},
        {"Anna;1\nBela;2\nCili;3", "Anna;1\r\nCili;3\r\n"},
        {"Anna;1\nCili;3", "Anna;1\nCili;3"},
        // A lone CR is dropped: it neither ends a line nor belongs to one.
        {"Anna;1\rBela;2\r\n", "Anna;1\rBela;2\r\n"},
        {"Be\rla;2\r\nAnna;1\r\n", "Anna;1\r\n"},
        {"\rBela;2\r\r\nAn\rna;1\r\n", "Anna;1\r\n"},
        {"An\rna;1\nBela;2\r\nCi\rli;3", "Anna;1\r\nCili;3\r\n"},
        // Nothing after a Ctrl-Z is read, nor written back.
        {"Anna;1\r\n\x1A" "Bela;2\r\n", "Anna;1\r\n\x1A" "Bela;2\r\n"},
        {"Bela;2\r\nAnna;1\r\n\x1A" "Bela;2\r\nrest", "Anna;1\r\n"},
        {"Bela;2\x1A", ""},
        {"", ""},
        {"\r\n\r\n", "\r\n\r\n"},
        {"Bela;2\0x\r\nBela;2\r\n"s, "Bela;2\0x\r\n"s},
    };
    // G is the only group in the index for every case below.
    WriteBytes("grpnames.grp", "G\r\n");
    for (const auto& [before, after] : cases) {
        WriteBytes("G.grp", before);
        // A group that keeps every line is never rewritten: the rewrite's first step would fail here.
        if (after == before) InjectFileFault({FileStep::CreateTemporary, FileErrorKind::DiskFull, "G.grp"});
        // A member line is removed only when the whole line, read by the line rules, equals the
        // contact. There is no trimming, no case folding and no prefix match. A rewritten file
        // gets CR LF after every line.
        EXPECT_NO_THROW(PurgeContactFromGroups("Bela;2")) << testing::PrintToString(before);
        EXPECT_EQ(ReadBytes("G.grp"), after) << testing::PrintToString(before);
        // Clearing here also removes a fault that did not fire, so it cannot leak into the next
        // case.
        ClearFileFaults();
    }
    // No temporary is left beside the member file.
    EXPECT_EQ(DirectoryNames(), (Lines{"G.grp", "grpnames.grp"}));
}

TEST_F(GroupsTest, TheCascadePassesOverGroupsWithoutAMemberFile) {
    // Missing, a directory of the member file's name, names that leave the start directory or name a device.
    WriteBytes("grpnames.grp", "Gone\r\nDir\r\n../G\r\nCON\r\ngrpnames\r\nG\r\n");
    std::filesystem::create_directory("Dir.grp");
    WriteBytes("G.grp", "x;1\r\ny;2\r\n");
    // Only G's member file is rewritten; every other index line is passed over without an error.
    PurgeContactFromGroups("x;1");
    EXPECT_EQ(ReadBytes("G.grp"), "y;2\r\n");
    // Passing over those lines created no file for any of them.
    EXPECT_EQ(DirectoryNames(), (Lines{"Dir.grp", "G.grp", "grpnames.grp"}));

    // Without an index there is nothing to go through.
    std::filesystem::remove("grpnames.grp");
    // With no index, the cascade ends quietly and leaves G.grp as it is.
    EXPECT_NO_THROW(PurgeContactFromGroups("y;2"));
    EXPECT_EQ(ReadBytes("G.grp"), "y;2\r\n");

    // A member file that is there but cannot be read is a failure.
    WriteBytes("grpnames.grp", "G\r\n");
    // The open fault names G.grp only, so reading the index still works.
    InjectFileFault({FileStep::OpenForReading, FileErrorKind::AccessDenied, "G.grp"});
    EXPECT_TRUE(test::FailsWith([] { PurgeContactFromGroups("y;2"); }, FileErrorKind::AccessDenied, "G.grp"));
    // The failure came before any rewrite, so the member file is intact.
    EXPECT_EQ(ReadBytes("G.grp"), "y;2\r\n");
}

#ifndef _WIN32
// Runs `step` in a child process: true when it ended within seconds. A read that waits for a writer that
// never comes shows as a failure rather than as a test run that never ends.
bool EndsSoon(const std::function<void()>& step) {
    // The child runs the step, swallows whatever it throws, and ends with _exit so it never goes
    // on into the rest of the test run.
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            step();
        } catch (...) {
        }
        ::_exit(0);
    }
    // 500 polls 10 ms apart give the child about five seconds.
    for (int waited = 0; waited < 500; ++waited) {
        int status = 0;
        // WNOHANG makes waitpid return at once while the child still runs.
        if (::waitpid(child, &status, WNOHANG) == child) return true;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // A child still running is killed and reaped before the failure is reported.
    return false;
}

TEST_F(GroupsTest, AFifoOrADeviceNamedLikeAMemberFileIsNoGroupAndIsNeverRead) {
    // Nobody ever writes into the pipe, and the device never ends: reading either would hang the program.
    ASSERT_EQ(::mkfifo("Pipe.grp", 0666), 0);
    // The link gives a member file name to a device whose reads never reach an end.
    std::filesystem::create_symlink("/dev/zero", "Zero.grp");
    WriteBytes("grpnames.grp", "Pipe\r\nZero\r\nG\r\n");
    WriteBytes("G.grp", "x;1\r\ny;2\r\n");
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"cascade", [] { PurgeContactFromGroups("x;1"); }},
        {"members", [] { EXPECT_TRUE(LoadGroupMembers("Pipe").Empty()); EXPECT_TRUE(LoadGroupMembers("Zero").Empty()); }},
        {"count", [] { EXPECT_FALSE(CountGroupRecipients("Pipe")); EXPECT_FALSE(CountGroupRecipients("Zero")); }},
        {"open", [] { TextFile::OpenForReading("Pipe.grp"); }},
    };
    // Each step runs in its own child, so a hang costs one failed expectation instead of the whole
    // run.
    for (const auto& [name, step] : steps) EXPECT_TRUE(EndsSoon(step)) << name;
    // In this process too, once the child has shown that it ends.
    PurgeContactFromGroups("x;1");
    // The cascade removed x;1 from G and went past the pipe and the device.
    EXPECT_EQ(ReadBytes("G.grp"), "y;2\r\n");
    // Opening a FIFO directly fails with AccessDenied instead of waiting for a writer.
    EXPECT_TRUE(test::FailsWith([] { TextFile::OpenForReading("Pipe.grp"); }, FileErrorKind::AccessDenied, "Pipe.grp"));
}
#endif

TEST_F(GroupsTest, AGroupSendsToEveryLineOfItsKeysFileEmptyOnesToo) {
    // Four lines: a;1, an empty line, b;2, and a last a;1 with no line end. The duplicate counts
    // again.
    WriteBytes("Csoport1.grp", "a;1\r\n\r\nb;2\r\na;1");
    // Counting drops blanks from the key, so "Csoport 1" reads Csoport1.grp.
    EXPECT_EQ(CountGroupRecipients("Csoport 1"), 4u);
    WriteBytes("Ures.grp", "");
    // An empty file counts 0, which differs from the empty optional of a group with no member
    // file.
    EXPECT_EQ(CountGroupRecipients("Ures"), 0u);
    EXPECT_EQ(CountGroupRecipients("Nincs"), std::nullopt);
    EXPECT_EQ(CountGroupRecipients("   "), std::nullopt);
    std::filesystem::create_directory("Mappa.grp");
    EXPECT_EQ(CountGroupRecipients("Mappa"), std::nullopt);
    // A key that cannot name a file gives no count rather than throwing.
    EXPECT_EQ(CountGroupRecipients("C:x"), std::nullopt);
}

}  // namespace
}  // namespace vornik::store
