#include "support/start_dir.h"

#include "platform/clock.h"
#include "store/text_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace vornik::test {

void StartDirTest::SetUp() {
    previous_ = fs::current_path().string();
    std::string pattern = (fs::temp_directory_path() / "vornik-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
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

std::vector<std::string> StartDirTest::DirectoryNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vornik::test
