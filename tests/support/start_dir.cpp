#include "support/start_dir.h"

#include "platform/clock.h"
#include "store/text_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vornik::test {

void StartDirTest::SetUp() {
    previous_ = fs::current_path().string();
    // A name nobody else took: create_directory makes it only when it is new (mkdtemp is POSIX only).
    static std::mt19937_64 random{std::random_device{}()};
    dir_.clear();
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
        const auto candidate = fs::temp_directory_path() / ("vornik-test-" + std::to_string(random() % 1000000000));
        if (fs::create_directory(candidate)) dir_ = candidate.string();
    }
    ASSERT_FALSE(dir_.empty());
    fs::current_path(dir_);
}

void StartDirTest::TearDown() {
    store::ClearFileFaults();
    store::ForcePublishMethodForTesting(std::nullopt);
    platform::SetClockForTesting(nullptr);
    platform::SetLocaleFormatsForTesting(std::nullopt);
    fs::current_path(previous_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string StartDirTest::ReadBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void StartDirTest::WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool StartDirTest::Exists(const std::string& name) { return fs::exists(name); }

#ifdef _WIN32
// No user there writes files whatever their permissions say, as root does on Linux.
int StartDirTest::AsUnprivilegedUser(const std::function<int()>& body) { return body(); }
#else
int StartDirTest::AsUnprivilegedUser(const std::function<int()>& body) {
    if (::geteuid() != 0) return body();
    fs::permissions(dir_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        // "nobody", which every Linux system has.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(255);
        // The child must never go back into the test runner, whatever the body throws.
        try {
            ::_exit(body());
        } catch (...) {
            ::_exit(255);
        }
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}
#endif

std::vector<std::string> StartDirTest::DirectoryNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vornik::test
