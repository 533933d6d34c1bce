/*
 * Applies the blank, separator and line-break rules to Windows-1250 byte strings, and loads
 * working files as trimmed lines. Each string helper copies its input once, dropping or replacing
 * bytes along the way. The loaders read through TextFile: they trim each line view and copy it
 * into a string before the next read reuses the buffer. They close the file once its end is
 * reached.
 */
#include "store/text_rules.h"

#include "store/text_file.h"

#include <algorithm>

namespace vornik::store {

namespace {

// Keeps each byte of `text` that is not in `removed`, in order. The removed list holds one or two
// bytes, so a linear find per byte is enough.
std::string Without(std::string_view text, std::initializer_list<char> removed) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (std::find(removed.begin(), removed.end(), c) == removed.end()) out += c;
    }
    return out;
}

}  // namespace

// A blank is only the byte 0x20, so tabs and other control bytes stay. An empty or all-blank text
// gives an empty view. For "  ab " the first non-blank is at 2 and the last at 3, so the view is
// "ab".
std::string_view TrimmedView(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string TrimBlanks(std::string_view text) { return std::string(TrimmedView(text)); }

std::string RemoveSpaces(std::string_view text) { return Without(text, {' '}); }

std::string RemoveSpacesAndDashes(std::string_view text) { return Without(text, {' ', '-'}); }

std::string RemoveDots(std::string_view text) { return Without(text, {'.'}); }

std::string BreaksToSpaces(std::string_view text) {
    std::string out(text);
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

// Only the first semicolon splits the line: "a;b;c" gives "b;c".
std::string PhoneOfContact(std::string_view contactLine) {
    const auto semicolon = contactLine.find(';');
    return std::string(semicolon == std::string_view::npos ? contactLine : contactLine.substr(semicolon + 1));
}

bool IsControlCharacter(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x83 || byte == 0x88 || byte == 0x90 || byte == 0x98;
}

std::string GroupKey(std::string_view groupName) { return RemoveSpaces(groupName); }

namespace {

// AtEnd also stops at a Ctrl-Z. emplace_back copies each view before the next ReadLineView can
// invalidate it. Close runs only if no read throws; otherwise the TextFile destructor releases the
// file.
void AppendTrimmedLines(TextFile& file, std::vector<std::string>& lines) {
    while (!file.AtEnd()) lines.emplace_back(TrimmedView(file.ReadLineView()));
    file.Close();
}

}  // namespace

void LoadTrimmedLines(const std::string& fileName, std::vector<std::string>& lines) {
    TextFile file = TextFile::OpenForReading(fileName);
    AppendTrimmedLines(file, lines);
}

// An absent file gives false and leaves `lines` untouched; a file that is present but fails to
// open throws from OpenForReadingIfPresent.
bool LoadTrimmedLinesIfPresent(const std::string& fileName, std::vector<std::string>& lines) {
    std::optional<TextFile> file = TextFile::OpenForReadingIfPresent(fileName);
    if (!file) return false;
    AppendTrimmedLines(*file, lines);
    return true;
}

std::vector<std::string> LoadTrimmedLines(const std::string& fileName) {
    std::vector<std::string> lines;
    LoadTrimmedLines(fileName, lines);
    return lines;
}

}  // namespace vornik::store
