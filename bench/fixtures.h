#pragma once

// The files a large office's start directory holds, made alike for every benchmark.

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace vornik::bench {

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
