#include "store/text_rules.h"

#include "store/text_file.h"

#include <algorithm>

namespace vornik::store {

namespace {

std::string Without(const std::string& text, std::initializer_list<char> removed) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (std::find(removed.begin(), removed.end(), c) == removed.end()) out += c;
    }
    return out;
}

}  // namespace

std::string TrimBlanks(const std::string& text) {
    auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string RemoveSpaces(const std::string& text) { return Without(text, {' '}); }

std::string RemoveSpacesAndDashes(const std::string& text) { return Without(text, {' ', '-'}); }

std::string RemoveDots(const std::string& text) { return Without(text, {'.'}); }

std::string BreaksToSpaces(const std::string& text) {
    std::string out = text;
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

std::string PhoneOfContact(const std::string& contactLine) {
    auto semicolon = contactLine.find(';');
    return semicolon == std::string::npos ? contactLine : contactLine.substr(semicolon + 1);
}

bool IsControlCharacter(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x83 || byte == 0x88 || byte == 0x90 || byte == 0x98;
}

std::string GroupKey(const std::string& groupName) { return RemoveSpaces(groupName); }

void LoadTrimmedLines(const std::string& fileName, std::vector<std::string>& lines) {
    TextFile file = TextFile::OpenForReading(fileName);
    while (!file.AtEnd()) lines.push_back(TrimBlanks(file.ReadLine()));
    file.Close();
}

std::vector<std::string> LoadTrimmedLines(const std::string& fileName) {
    std::vector<std::string> lines;
    LoadTrimmedLines(fileName, lines);
    return lines;
}

}  // namespace vornik::store
