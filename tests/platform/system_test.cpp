/*
 * Tests the system wrappers: the station name from ComputerName, reading and setting the current
 * directory, NativePath and the exclusive FileLock. Each test runs in a fresh start directory dir_
 * from StartDirTest. Path separators are tested separately for Windows and POSIX, because the two
 * treat backslashes differently.
 */
#include "platform/system.h"

#include "platform/file_error.h"
#include "support/start_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vornik::platform {
namespace {

class SystemTest : public test::StartDirTest {};

#ifdef _WIN32
// The name Windows gives every process in COMPUTERNAME, read here another way.
std::string ExpectedStationName() {
    // An unset variable gives an empty name, which the test then rejects.
    const char* name = std::getenv("COMPUTERNAME");
    return name != nullptr ? name : "";
}
#else
std::string ExpectedStationName() {
    // Passing one byte less than the buffer keeps a terminating zero even if gethostname truncates
    // the name.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return "";
    const std::string name(host);
    // The name is cut at its first dot, so "pc.example" gives "pc", and a name without a dot stays
    // whole.
    return name.substr(0, name.find('.'));
}
#endif

TEST_F(SystemTest, TheStationNameIsTheComputersNameUpToItsFirstDot) {
    const std::string expected = ExpectedStationName();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ComputerName(), expected);
}

TEST_F(SystemTest, TheCurrentDirectoryCanBeReadAndSetBack) {
    const std::string start = CurrentDir();
    // The starting directory is dir_, compared in canonical form so that links and relative parts
    // cannot make equal paths differ.
    EXPECT_EQ(std::filesystem::path(start), std::filesystem::canonical(dir_));
    std::filesystem::create_directory("sub");
    SetCurrentDir("sub");
    EXPECT_EQ(std::filesystem::path(CurrentDir()), std::filesystem::path(start) / "sub");
    SetCurrentDir(start);
    EXPECT_EQ(CurrentDir(), start);
    // A missing folder must throw FileError of kind MissingFile and leave the current directory
    // where it was.
    try {
        SetCurrentDir("no such folder");
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(e.kind(), FileErrorKind::MissingFile);
    }
    EXPECT_EQ(CurrentDir(), start);
}

#ifdef _WIN32
TEST_F(SystemTest, BackslashesAndSlashesSeparateAsTheyStand) {
    // On Windows, NativePath leaves a stored path alone, and either separator works in
    // SetCurrentDir.
    EXPECT_EQ(NativePath(".\\out\\PC011.txt"), ".\\out\\PC011.txt");
    std::filesystem::create_directories("a/b");
    SetCurrentDir("a\\b");
    EXPECT_EQ(std::filesystem::path(CurrentDir()), std::filesystem::canonical(dir_) / "a" / "b");
    SetCurrentDir("..\\..");
    SetCurrentDir("a/b");
    EXPECT_EQ(std::filesystem::path(CurrentDir()).filename(), "b");
}
#else
TEST_F(SystemTest, BackslashesSeparateStoredPathsButNotTheSystemsOwn) {
    // On POSIX, NativePath turns backslashes into slashes. SetCurrentDir takes the name as given,
    // so "a\\b" is one folder with a backslash in its name.
    EXPECT_EQ(NativePath(".\\out\\PC011.txt"), "./out/PC011.txt");
    std::filesystem::create_directories("a/b");
    std::filesystem::create_directories("a\\b");
    SetCurrentDir("a\\b");
    EXPECT_EQ(std::filesystem::path(CurrentDir()).filename(), "a\\b");
}
#endif

TEST_F(SystemTest, ALockIsExclusiveAndAHolderThatDoesNotLetGoIsWaitedForOnlySoLong) {
    FileLock first;
    ASSERT_EQ(first.Acquire("x.lck"), 0);
    FileLock second;
    // While the first lock is held, a 50 ms wait ends with ETIMEDOUT. After Release, the same call
    // returns 0.
    EXPECT_EQ(second.Acquire("x.lck", std::chrono::milliseconds(50)), ETIMEDOUT);
    first.Release();
    EXPECT_EQ(second.Acquire("x.lck", std::chrono::milliseconds(50)), 0);
}

}  // namespace
}  // namespace vornik::platform
