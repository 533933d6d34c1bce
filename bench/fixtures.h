#pragma once

// The files a large office's start directory holds, made alike for every benchmark.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace vornik::bench {

// A start directory of its own for one benchmark: a new folder whose name begins with `name`, the current
// directory while it lives, removed with all in it afterwards. A benchmark that cannot have one has nothing
// to measure, so it ends there.
class ScratchStartDir {
public:
    explicit ScratchStartDir(const char* name) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    ~ScratchStartDir() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    ScratchStartDir(const ScratchStartDir&) = delete;
    ScratchStartDir& operator=(const ScratchStartDir&) = delete;
    const std::filesystem::path& Dir() const { return dir_; }

private:
    std::filesystem::path previous_ = std::filesystem::current_path();
    std::filesystem::path dir_;
};

// `count` contact lines ("name;number", Windows-1250, Hungarian names with their accents), in no order.
inline std::vector<std::string> ContactLines(std::size_t count) {
    static const char* const first[] = {"\xC1" "d\xE1m", "Anna", "B\xE9la", "Csaba", "\xD6" "d\xF6n", "Zsuzsa",
                                        "\xC9va"};
    static const char* const last[] = {"Kov\xE1" "cs", "Nagy", "Szab\xF3", "T\xF3th", "Horv\xE1th", "Kiss"};
    std::mt19937 random(42);
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string line = last[random() % 6];
        line += ' ';
        line += first[random() % 7];
        line += ' ';
        line += std::to_string(random() % 100000);
        line += ";+3630";
        line += std::to_string(1000000 + random() % 9000000);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Writes `lines` to `path`, each ending in CR LF.
inline void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string content;
    for (const auto& line : lines) {
        content += line;
        content += "\r\n";
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace vornik::bench
