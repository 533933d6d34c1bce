#include "platform/system.h"

#include "platform/file_error.h"
#include "support/start_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace vornik::platform {
namespace {

class SystemTest : public test::StartDirTest {};

TEST_F(SystemTest, TheStationNameIsTheHostNameUpToItsFirstDot) {
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string expected(host);
    expected = expected.substr(0, expected.find('.'));
    EXPECT_EQ(ComputerName(), expected);
}

TEST_F(SystemTest, TheCurrentDirectoryCanBeReadAndSetBack) {
    const std::string start = CurrentDir();
    EXPECT_EQ(std::filesystem::path(start), std::filesystem::canonical(dir_));
    std::filesystem::create_directory("sub");
    SetCurrentDir("sub");
    EXPECT_EQ(std::filesystem::path(CurrentDir()), std::filesystem::path(start) / "sub");
    SetCurrentDir(start);
    EXPECT_EQ(CurrentDir(), start);
    try {
        SetCurrentDir("no such folder");
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(e.kind(), FileErrorKind::MissingFile);
    }
    EXPECT_EQ(CurrentDir(), start);
}

TEST_F(SystemTest, BackslashesSeparateStoredPathsButNotTheSystemsOwn) {
    EXPECT_EQ(NativePath(".\\out\\PC011.txt"), "./out/PC011.txt");
    std::filesystem::create_directories("a/b");
    std::filesystem::create_directories("a\\b");
    SetCurrentDir("a\\b");
    EXPECT_EQ(std::filesystem::path(CurrentDir()).filename(), "a\\b");
}

TEST_F(SystemTest, ALockIsExclusiveAndAHolderThatDoesNotLetGoIsWaitedForOnlySoLong) {
    FileLock first;
    ASSERT_EQ(first.Acquire("x.lck"), 0);
    FileLock second;
    EXPECT_EQ(second.Acquire("x.lck", std::chrono::milliseconds(50)), ETIMEDOUT);
    first.Release();
    EXPECT_EQ(second.Acquire("x.lck", std::chrono::milliseconds(50)), 0);
}

}  // namespace
}  // namespace vornik::platform
