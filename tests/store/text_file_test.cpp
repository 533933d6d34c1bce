/*
 * Pins down TextFile and the helpers around it: the reading rules (CR LF or LF ends a line, a lone
 * CR is dropped, Ctrl-Z ends the file), CR LF when writing, ReadNumber's rule, the FileError each
 * failing step raises, and replacement that keeps the old file whole on failure. PendingFile
 * writes content under a .tmp name and later publishes it under a name that must not already
 * exist, with each PublishMethod forced in turn. Faults planted with InjectFileFault pick a step
 * and may pick a file and a turn. Each fires once and is dropped by ClearFileFaults.
 */
#include "store/text_file.h"

#include "platform/system.h"
#include "support/file_error_check.h"
#include "support/start_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vornik::store {
namespace {

namespace fs = std::filesystem;

// Each test runs in the start directory that StartDirTest provides.
class TextFileTest : public test::StartDirTest {};

std::vector<std::string> ReadAllLines(const std::string& name) {
    std::vector<std::string> lines;
    // Lines are read one at a time until AtEnd reports the end.
    TextFile file = TextFile::OpenForReading(name);
    while (!file.AtEnd()) lines.push_back(file.ReadLine());
    file.Close();
    return lines;
}

TEST_F(TextFileTest, ReadsLinesByTheLineRules) {
    using namespace std::string_literals;
    // A lone CR is dropped but still makes a line exist. That is why the trailing "\r" after the
    // last CR LF gives an empty last line, while an empty file gives none. NUL, tab and any other
    // byte stay in the line, and a 200000-byte line shows no length limit.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"\r\n", {""}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r\n", {"ab"}},
        {"a\r", {"a"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\x1A" "b\r\nc", {"a"}},
        {"\x1A" "a\r\n", {}},
        {"a\r\x1A", {"a"}},
        {"x\0y\tz\r\n"s, {"x\0y\tz"s}},
        {"\xE1rv\xEDz\r\n", {"\xE1rv\xEDz"}},
        {"\ra\r\rb\r\r\nc\rd\r\n\r", {"ab", "cd", ""}},
        {std::string(200000, 'n') + "\r\nend", {std::string(200000, 'n'), "end"}},
    };
    for (const auto& [bytes, lines] : cases) {
        WriteBytes("f.txt", bytes);
        EXPECT_EQ(ReadAllLines("f.txt"), lines) << ::testing::PrintToString(bytes.substr(0, 40));
        // The large lists read the same lines as spans of the file's own buffer.
        FileLines spans;
        ReadFileLines("f.txt", spans);
        std::vector<std::string> fromSpans;
        // Each span is an offset and a length into the single Bytes buffer that ReadFileLines
        // filled.
        for (const LineSpan& span : spans.Lines) fromSpans.emplace_back(spans.Bytes.Data() + span.Start, span.Length);
        EXPECT_EQ(fromSpans, lines) << ::testing::PrintToString(bytes.substr(0, 40));
    }
}

TEST_F(TextFileTest, ReadingPastALineStopsWhereReadingLinesFindsItFirst) {
    const std::string files[] = {"", "bc", "a\r\nbc\r\nd", "a\nb\rc\nd\r\nbc", "b\rcx\r\nbcx\r\nxbc\r\nbc",
                                 "\r\r\nbc\x1A" "bc", "x\x1A" "bc\r\n", "b\r\rc\r\r\nd", "\rb\rc\r", "bc\r\nbc\r\ne"};
    for (const std::string& bytes : files) {
        WriteBytes("f.txt", bytes);
        const std::vector<std::string> lines = ReadAllLines("f.txt");
        for (const std::string wanted : {"bc", "", "b", "bcx", "b\rc", "d"}) {
            const auto first = std::find(lines.begin(), lines.end(), wanted);
            TextFile file = TextFile::OpenForReading("f.txt");
            // ReadPastLine says whether some line equals the wanted text and leaves the reader
            // just after the first such line. For "a\nb\rc\nd\r\nbc" and "bc", the lines are a,
            // bc, d, bc, so it answers true and d, bc remain.
            EXPECT_EQ(file.ReadPastLine(wanted), first != lines.end()) << testing::PrintToString(bytes) << wanted;
            std::vector<std::string> rest;
            while (!file.AtEnd()) rest.push_back(file.ReadLine());
            // When no line matches, the reader is left at the end. "b\rc" never matches because
            // the CR is dropped from every line read.
            EXPECT_EQ(rest, std::vector<std::string>(first == lines.end() ? lines.end() : first + 1, lines.end()))
                << testing::PrintToString(bytes) << wanted;
        }
    }
}

TEST_F(TextFileTest, ReadingAllLinesKeepsThoseReadBeforeAFailure) {
    WriteBytes("f.txt", "a\r\nb\rc\r\nd\r\n");
    // The third ReadLine fails, after "a" and "bc" were read.
    InjectFileFault({FileStep::ReadLine, FileErrorKind::IoError, "f.txt", 3});
    FileLines spans;
    EXPECT_TRUE(test::FailsWith([&] { ReadFileLines("f.txt", spans); }, FileErrorKind::IoError, "f.txt"));
    ASSERT_EQ(spans.Lines.size(), 2u);
    // The lines read before the failure are kept, and the second one is "bc" because its lone CR
    // was dropped.
    EXPECT_EQ(std::string_view(spans.Bytes.Data() + spans.Lines[1].Start, spans.Lines[1].Length), "bc");
}

TEST_F(TextFileTest, WritesEveryLineWithCrLf) {
    TextFile file = TextFile::OpenAnew("w.txt");
    file.WriteLine("a");
    file.Write("b");
    file.EndLine();
    file.WriteNumber(-5);
    file.EndLine();
    file.Close();
    EXPECT_EQ(ReadBytes("w.txt"), "a\r\nb\r\n-5\r\n");

    // OpenAnew cuts an existing file down to nothing.
    TextFile::OpenAnew("w.txt").Close();
    EXPECT_TRUE(Exists("w.txt"));
    EXPECT_EQ(ReadBytes("w.txt"), "");
}

TEST_F(TextFileTest, AppendsAfterTheLastByte) {
    WriteBytes("a.txt", "one\r\n");
    TextFile file = TextFile::OpenForAppending("a.txt");
    file.WriteLine("two");
    file.Close();
    EXPECT_EQ(ReadBytes("a.txt"), "one\r\ntwo\r\n");
}

TEST_F(TextFileTest, ReadsWholeNumbersByTheNumberRule) {
    // Blanks and control bytes before the number are skipped, and empty input gives 0. Hex takes a
    // "$", "x", "X" or "0x" prefix after an optional sign. Leading zeros stay decimal. Anything
    // past the 32-bit range, a bare sign or prefix, or a trailing non-digit is an InvalidNumber.
    const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
        {"  42\r\n", 42},
        {"\r\n\r\n", 0},
        {"", 0},
        {"\x1A" "7", 0},
        {"-5", -5},
        {"+7", 7},
        {"$1F", 31},
        {"x1f", 31},
        {"X10", 16},
        {"0x10", 16},
        {"-$10", -16},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"\t\x01 9 10", 9},
        {"12abc", std::nullopt},
        {"2147483648", std::nullopt},
        {"$80000000", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"1.5", std::nullopt},
        {"x", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const auto& [bytes, expected] : cases) {
        WriteBytes("n.txt", bytes);
        TextFile file = TextFile::OpenForReading("n.txt");
        if (expected) {
            EXPECT_EQ(file.ReadNumber(), *expected) << bytes;
        } else {
            EXPECT_TRUE(test::FailsWith([&] { file.ReadNumber(); }, FileErrorKind::InvalidNumber)) << bytes;
        }
    }
}

TEST_F(TextFileTest, TheNumberEndsAtTheFirstBlankAndLeavesIt) {
    WriteBytes("n.txt", "12 rest\r\nnext\r\n");
    TextFile file = TextFile::OpenForReading("n.txt");
    EXPECT_EQ(file.ReadNumber(), 12);
    // The blank that ended the number is still there for the next ReadLine.
    EXPECT_EQ(file.ReadLine(), " rest");
    EXPECT_EQ(file.ReadLine(), "next");
    EXPECT_TRUE(file.AtEnd());
}

TEST_F(TextFileTest, FailingStepsThrowTheFileError) {
    WriteBytes("there.txt", "x");
    WriteBytes("other.txt", "y");
    std::filesystem::create_directory("dir.txt");

    EXPECT_TRUE(test::FailsWith([] { TextFile::OpenForReading("missing.txt"); }, FileErrorKind::MissingFile));
    EXPECT_TRUE(test::FailsWith([] { TextFile::OpenForAppending("missing.txt"); }, FileErrorKind::MissingFile));
    EXPECT_TRUE(test::FailsWith([] { EraseFile("missing.txt"); }, FileErrorKind::MissingFile));
    // A missing directory on the path counts as a missing file.
    EXPECT_TRUE(test::FailsWith([] { TextFile::OpenAnew("no-such-dir/x.txt"); }, FileErrorKind::MissingFile));
    EXPECT_TRUE(test::FailsWith([] { TextFile::OpenForReading("dir.txt"); }, FileErrorKind::AccessDenied));
    EXPECT_TRUE(test::FailsWith([] { TextFile::OpenAnew("dir.txt"); }, FileErrorKind::AccessDenied));
    EXPECT_TRUE(test::FailsWith([] { TextFile::OpenForAdding("dir.txt"); }, FileErrorKind::AccessDenied, "dir.txt"));
    // Renaming onto a name that exists fails, and neither file changes.
    EXPECT_TRUE(test::FailsWith([] { RenameFile("there.txt", "other.txt"); }, FileErrorKind::IoError));
    EXPECT_EQ(ReadBytes("there.txt"), "x");
    EXPECT_EQ(ReadBytes("other.txt"), "y");
}

TEST_F(TextFileTest, AFileThatMayBeAbsentIsAbsentWhereverItIsNoFile) {
    WriteBytes("f.txt", "a\r\nb");
    std::filesystem::create_directory("d.grp");
    const std::string tooLong(5000, 'n');
    // A missing name, a directory, a path that goes through a file (the backslash separates) and a
    // 5000-byte name all count as absent, not as errors.
    for (const std::string& name : {std::string("nope.txt"), std::string("d.grp"), std::string("f.txt\\x"), tooLong}) {
        EXPECT_FALSE(TextFile::OpenForReadingIfPresent(name)) << name.substr(0, 20);
        FileLines spans;
        EXPECT_FALSE(ReadFileLinesIfPresent(name, spans)) << name.substr(0, 20);
        // An absent file leaves the spans list untouched.
        EXPECT_TRUE(spans.Lines.empty());
    }
    auto file = TextFile::OpenForReadingIfPresent("f.txt");
    ASSERT_TRUE(file);
    // ReadLineView gives the lines just as ReadLine would: "a", then "b" with no line end.
    EXPECT_EQ(file->ReadLineView(), "a");
    EXPECT_EQ(file->ReadLineView(), "b");
    EXPECT_TRUE(file->AtEnd());
    FileLines spans;
    EXPECT_TRUE(ReadFileLinesIfPresent("f.txt", spans));
    EXPECT_EQ(spans.Lines.size(), 2u);

    // A file that is there but cannot be opened fails as its open does; a missing one has nothing to fail.
    InjectFileFault({FileStep::OpenForReading, FileErrorKind::AccessDenied, {}});
    EXPECT_TRUE(test::FailsWith([] { TextFile::OpenForReadingIfPresent("f.txt"); }, FileErrorKind::AccessDenied,
                                "f.txt"));
    InjectFileFault({FileStep::OpenForReading, FileErrorKind::AccessDenied, {}});
    // The second fault was planted only because the first one fired. For a missing file no open is
    // tried, so the answer is still no file.
    EXPECT_FALSE(TextFile::OpenForReadingIfPresent("nope.txt"));
}

TEST_F(TextFileTest, ExistsOnlyForFiles) {
    WriteBytes("f.txt", "");
    std::filesystem::create_directory("d.grp");
    EXPECT_TRUE(FileExists("f.txt"));
    EXPECT_FALSE(FileExists("d.grp"));
    EXPECT_FALSE(FileExists("nope.txt"));
    // A name with a wildcard is just no file.
    EXPECT_FALSE(FileExists("a?b.grp"));
}

TEST_F(TextFileTest, BackslashesSeparateDirectories) {
    std::filesystem::create_directory("sub");
    WriteBytes("sub/f.txt", "in sub\r\n");
    EXPECT_TRUE(FileExists("sub\\f.txt"));
    // A leading ".\" and inner backslashes resolve as directories.
    EXPECT_EQ(ReadAllLines(".\\sub\\f.txt"), std::vector<std::string>{"in sub"});
}

TEST_F(TextFileTest, RenameAndEraseWork) {
    WriteBytes("a.$$$", "new");
    RenameFile("a.$$$", "a.grp");
    EXPECT_FALSE(Exists("a.$$$"));
    EXPECT_EQ(ReadBytes("a.grp"), "new");
    EraseFile("a.grp");
    EXPECT_FALSE(Exists("a.grp"));
}

TEST_F(TextFileTest, APendingFileAppearsWholeAndNeverReplacesAWaitingFileWhateverTheFileSystemOffers) {
    for (PublishMethod method :
         {PublishMethod::RenameNoReplace, PublishMethod::LinkAndUnlink, PublishMethod::CreateInPlace}) {
        std::filesystem::create_directory("out");
        ForcePublishMethodForTesting(method);
        WriteBytes("out/m.txt", "waiting");
        // The fourth argument is the name used in errors, as the failure test further down shows.
        auto pending = PendingFile::Write("out\\", "PC", "fresh\r\n", "out\\n.txt");
        ASSERT_TRUE(pending);
        // Until it is published, no name that a server takes holds any of it.
        for (const auto& name : DirectoryNames("out")) {
            EXPECT_TRUE(name == "m.txt" || name.ends_with(".tmp")) << name;
        }
        // NameTaken leaves the waiting file alone and keeps the pending file so it can be
        // published under another name.
        EXPECT_EQ(pending->PublishAs("out\\m.txt"), Publication::NameTaken);
        EXPECT_EQ(ReadBytes("out/m.txt"), "waiting");
        EXPECT_EQ(pending->PublishAs("out\\n.txt"), Publication::Published);
        // Destroying the published pending file leaves no temporary behind.
        pending.reset();
        EXPECT_EQ(ReadBytes("out/n.txt"), "fresh\r\n");
        EXPECT_EQ(DirectoryNames("out"), (std::vector<std::string>{"m.txt", "n.txt"})) << static_cast<int>(method);
        std::filesystem::remove_all("out");
    }
}

TEST_F(TextFileTest, PendingFilesWaitingAtOnceKeepTheirOwnContent) {
    for (PublishMethod method : {PublishMethod::RenameNoReplace, PublishMethod::LinkAndUnlink}) {
        ForcePublishMethodForTesting(method);
        // What a killed sender of the same process number left behind stays as it was.
        const std::string leftover = "PC-" + std::to_string(platform::ProcessId()) + ".tmp";
        WriteBytes(leftover, "left");
        auto first = PendingFile::Write("", "PC", "one\r\n", "a.txt");
        auto second = PendingFile::Write("", "PC", "two\r\n", "b.txt");
        ASSERT_TRUE(first && second);
        EXPECT_EQ(second->PublishAs("b.txt"), Publication::Published);
        // A name given up while another file still waits.
        auto third = PendingFile::Write("", "PC", "three\r\n", "c.txt");
        ASSERT_TRUE(third);
        EXPECT_EQ(first->PublishAs("a.txt"), Publication::Published);
        EXPECT_EQ(third->PublishAs("c.txt"), Publication::Published);
        EXPECT_EQ(ReadBytes("a.txt"), "one\r\n");
        EXPECT_EQ(ReadBytes("b.txt"), "two\r\n");
        EXPECT_EQ(ReadBytes("c.txt"), "three\r\n");
        EXPECT_EQ(ReadBytes(leftover), "left");
        // Only the leftover and the three published files remain; no temporary is left over.
        EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{leftover, "a.txt", "b.txt", "c.txt"}));
        for (const auto& name : DirectoryNames()) std::filesystem::remove(name);
    }
}

TEST_F(TextFileTest, APendingFileThatFailsLeavesNothingBehind) {
    struct Case {
        FileStep step;
        PublishMethod method;
        const char* expected;  // "none": not created; "throw": a FileError; "refused": publishing refused
    };
    // A fault at CreateTemporary makes Write return nothing. Faults at Write or Close throw, a
    // Publish fault gives Refused for every method, and a Write fault under CreateInPlace throws
    // too.
    const Case cases[] = {
        {FileStep::CreateTemporary, PublishMethod::RenameNoReplace, "none"},
        {FileStep::Write, PublishMethod::RenameNoReplace, "throw"},
        {FileStep::Close, PublishMethod::RenameNoReplace, "throw"},
        {FileStep::Publish, PublishMethod::RenameNoReplace, "refused"},
        {FileStep::Publish, PublishMethod::LinkAndUnlink, "refused"},
        {FileStep::Publish, PublishMethod::CreateInPlace, "refused"},
        {FileStep::Write, PublishMethod::CreateInPlace, "throw"},
    };
    for (const auto& c : cases) {
        ForcePublishMethodForTesting(c.method);
        InjectFileFault({c.step, FileErrorKind::DiskFull, {}});
        std::string outcome;
        try {
            auto pending = PendingFile::Write("", "PC", "text\r\n", "n.txt");
            if (!pending) {
                outcome = "none";
            } else if (pending->PublishAs("n.txt") == Publication::Refused) {
                outcome = "refused";
            }
        } catch (const FileError& error) {
            outcome = "throw";
            // The error names the final name given to Write.
            EXPECT_EQ(error.fileName(), "n.txt");
        }
        EXPECT_EQ(outcome, c.expected) << static_cast<int>(c.step) << " " << static_cast<int>(c.method);
        // Whatever the outcome, no temporary or partial file stays behind.
        EXPECT_TRUE(DirectoryNames().empty()) << static_cast<int>(c.step) << " " << static_cast<int>(c.method);
        ClearFileFaults();
    }
}

TEST_F(TextFileTest, ALinkedFileWhoseTemporaryCannotGoIsStillPublishedWhole) {
    ForcePublishMethodForTesting(PublishMethod::LinkAndUnlink);
    InjectFileFault({FileStep::Erase, FileErrorKind::AccessDenied, {}});
    auto pending = PendingFile::Write("", "PC", "text\r\n", "n.txt");
    ASSERT_TRUE(pending);
    // Publishing counts once the content is linked under the new name, even though the temporary
    // could not be erased.
    EXPECT_EQ(pending->PublishAs("n.txt"), Publication::Published);
    EXPECT_EQ(ReadBytes("n.txt"), "text\r\n");
    const auto names = DirectoryNames();
    ASSERT_EQ(names.size(), 2u);
    // The temporary that could not be erased stays beside n.txt.
    EXPECT_TRUE(names[0].ends_with(".tmp")) << names[0];
}

TEST_F(TextFileTest, PlantedFaultsFireOnTheChosenStepFileAndTurn) {
    WriteBytes("f.txt", "a\r\nb\r\n");
    InjectFileFault({FileStep::ReadLine, FileErrorKind::IoError, "f.txt", 2});
    TextFile file = TextFile::OpenForReading("f.txt");
    EXPECT_EQ(file.ReadLine(), "a");
    // The second ReadLine on f.txt is the turn the fault picked.
    EXPECT_TRUE(test::FailsWith([&] { file.ReadLine(); }, FileErrorKind::IoError, "f.txt"));
    // A fault fires once.
    EXPECT_EQ(file.ReadLine(), "b");

    InjectFileFault({FileStep::OpenAnew, FileErrorKind::DiskFull, "other.txt"});
    // A fault tied to other.txt ignores every other file.
    EXPECT_NO_THROW(TextFile::OpenAnew("g.txt").Close());
    EXPECT_TRUE(test::FailsWith([] { TextFile::OpenAnew("other.txt"); }, FileErrorKind::DiskFull));
}

TEST_F(TextFileTest, AFailedReplacementLeavesTheOldFileWhole) {
    const std::vector<std::string> newLines = {"new 1", "new 2"};
    for (FileStep step : {FileStep::CreateTemporary, FileStep::Write, FileStep::Close, FileStep::Rename}) {
        WriteBytes("keep.txt", "old\r\n");
        InjectFileFault({step, FileErrorKind::DiskFull, "keep.txt"});
        const auto replace = [&] { ReplaceFileLines("keep.txt", newLines); };
        // Every step of the replacement reports DiskFull under the file being replaced.
        EXPECT_TRUE(test::FailsWith(replace, FileErrorKind::DiskFull, "keep.txt")) << static_cast<int>(step);
        EXPECT_EQ(ReadBytes("keep.txt"), "old\r\n") << static_cast<int>(step);
        // The temporary is removed on every failure.
        EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"keep.txt"}) << static_cast<int>(step);
        ClearFileFaults();
    }
    ReplaceFileLines("keep.txt", newLines);
    EXPECT_EQ(ReadBytes("keep.txt"), "new 1\r\nnew 2\r\n");
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"keep.txt"});
}

TEST_F(TextFileTest, ErrorTextsNameTheFileAndEndInAFullStop) {
    for (auto kind : {FileErrorKind::MissingFile, FileErrorKind::InvalidFileName, FileErrorKind::AccessDenied,
                      FileErrorKind::DiskFull, FileErrorKind::InvalidNumber, FileErrorKind::IoError}) {
        FileError error(kind, "phbook.txt", 5);
        std::string text = error.what();
        EXPECT_NE(text.find("phbook.txt"), std::string::npos) << text;
        EXPECT_EQ(text.back(), '.') << text;
    }
    // The third argument's value shows in the text.
    EXPECT_NE(std::string(FileError(FileErrorKind::IoError, "x", 121).what()).find("121"), std::string::npos);
}

TEST_F(TextFileTest, ARewriteKeepsThePermissionBitsAndWritesThroughALink) {
    if (test::kOnWindows) GTEST_SKIP() << "POSIX permission bits and symbolic links";
    WriteBytes("private.txt", "old\r\n");
    fs::permissions("private.txt", fs::perms::owner_read | fs::perms::owner_write);
    // The replacement keeps the old file's owner-only permission bits.
    ReplaceFileLines("private.txt", {"new"});
    EXPECT_EQ(ReadBytes("private.txt"), "new\r\n");
    EXPECT_EQ(fs::status("private.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The link stays a link, its target gets the content, and the temporary went beside the target.
    fs::create_directory("elsewhere");
    WriteBytes("elsewhere/book.txt", "old\r\n");
    fs::create_symlink("elsewhere/book.txt", "book.txt");
    ReplaceFileLines("book.txt", {"new"});
    EXPECT_TRUE(fs::is_symlink("book.txt"));
    EXPECT_EQ(ReadBytes("elsewhere/book.txt"), "new\r\n");
    // No temporary is left in the target's directory.
    EXPECT_EQ(DirectoryNames("elsewhere"), std::vector<std::string>{"book.txt"});

    // A link whose target is not there yet creates the target.
    fs::create_symlink("elsewhere/later.txt", "later.txt");
    ReplaceFileLines("later.txt", {"first"});
    EXPECT_TRUE(fs::is_symlink("later.txt"));
    // The dangling link now points at a target that holds the new line.
    EXPECT_EQ(ReadBytes("elsewhere/later.txt"), "first\r\n");
}

TEST_F(TextFileTest, ARewriteOfAFileThatMayNotBeWrittenIsRefusedAndNamesTheFile) {
    WriteBytes("locked.txt", "old\r\n");
    fs::permissions("locked.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The lambda's 0 or 1 comes back through AsUnprivilegedUser, so failures inside it reach this
    // process as a value.
    const int result = AsUnprivilegedUser([] {
        return test::FailsWith([] { ReplaceFileLines("locked.txt", {"new"}); }, FileErrorKind::AccessDenied,
                               "locked.txt")
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0);
    // The refused rewrite left the old bytes and no temporary.
    EXPECT_EQ(ReadBytes("locked.txt"), "old\r\n");
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"locked.txt"});
}

TEST_F(TextFileTest, AFileInAFolderThatTakesNoNewFileIsRewrittenInPlace) {
    if (test::kOnWindows) GTEST_SKIP() << "a folder's POSIX permission bits";
    fs::create_directory("shut");
    WriteBytes("shut/f.txt", "old\r\n");
    // The file keeps read and write bits, and every exec bit is cleared.
    fs::permissions("shut/f.txt", fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    // With no write bit on the folder, no temporary can be made in it, so the existing file is
    // rewritten in place.
    fs::permissions("shut", fs::perms::all & ~(fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write));
    const int result = AsUnprivilegedUser([] {
        // The backslash separates the folder, as everywhere in TextFile.
        ReplaceFileLines("shut\\f.txt", {"new"});
        // A file that is not there cannot be made either; the failure names it.
        return test::FailsWith([] { ReplaceFileLines("shut\\g.txt", {"new"}); }, FileErrorKind::AccessDenied,
                               "shut\\g.txt")
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0);
    // The folder gets its owner bits back so the reads below work.
    fs::permissions("shut", fs::perms::owner_all);
    EXPECT_EQ(ReadBytes("shut/f.txt"), "new\r\n");
    EXPECT_EQ(DirectoryNames("shut"), std::vector<std::string>{"f.txt"});
}

TEST_F(TextFileTest, AccentedNamesAreUtf8OnDiskAndAWindowsNamedFileStillOpens) {
    if (test::kOnWindows) GTEST_SKIP() << "UTF-8 file names; Windows takes the Windows-1250 bytes as they are";
    // "Család.grp" and "Kimenő" as the program holds them, in Windows-1250.
    const std::string group = "Csal\xE1" "d.grp";
    ReplaceFileLines(group, {"Anna;1"});
    // On disk the name is stored in its UTF-8 form.
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"Csal\xC3\xA1" "d.grp"});
    EXPECT_TRUE(FileExists(group));
    {
        TextFile file = TextFile::OpenForAppending(group);
        file.WriteLine("Bela;2");
        file.Close();
    }
    EXPECT_EQ(ReadAllLines(group), (std::vector<std::string>{"Anna;1", "Bela;2"}));

    fs::create_directory("Kimen\xC5\x91");
    // The same conversion applies to directory parts of a path.
    TextFile::OpenAnew("Kimen\xF5\\m.txt").Close();
    EXPECT_TRUE(Exists("Kimen\xC5\x91/m.txt"));

    // A file copied from Windows with its name's bytes as they were.
    fs::remove("Csal\xC3\xA1" "d.grp");
    WriteBytes(group, "Cili;3\r\n");
    // A name that exists only in its raw held bytes is still found, opened and erased.
    EXPECT_TRUE(FileExists(group));
    EXPECT_EQ(ReadAllLines(group), std::vector<std::string>{"Cili;3"});
    EraseFile(group);
    // Only the converted directory is left.
    EXPECT_TRUE(DirectoryNames() == std::vector<std::string>{"Kimen\xC5\x91"});
}

}  // namespace
}  // namespace vornik::store
