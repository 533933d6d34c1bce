#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vornik::test {

// For the tests of what only POSIX systems have (permission bits, symbolic links, UTF-8 file names), which
// skip themselves on Windows with the reason.
#ifdef _WIN32
inline constexpr bool kOnWindows = true;
#else
inline constexpr bool kOnWindows = false;
#endif

// Every test runs in a start directory of its own, which is the current directory while it runs and is
// removed afterwards. Planted faults, a fixed clock and fixed formats never outlive the test.
class StartDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The file's bytes; empty when it is missing.
    static std::string ReadBytes(const std::string& name);
    static void WriteBytes(const std::string& name, const std::string& bytes);
    static bool Exists(const std::string& name);
    // The names in a directory, sorted.
    static std::vector<std::string> DirectoryNames(const std::string& dir = ".");

    // Runs `body` where file permissions hold: in a child process as an unprivileged user when the tests run
    // as root, which may write any file. Gives what `body` gave, or -1 when it could not run. Everybody may
    // read and enter the start directory; what else the user may do there is up to the test.
    int AsUnprivilegedUser(const std::function<int()>& body);

    std::string dir_;

private:
    std::string previous_;
};

}  // namespace vornik::test
