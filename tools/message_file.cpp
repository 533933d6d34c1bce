/*
 * Reads outbox message files and writes and reads back the journal's records of them.
 * ParseMessageFile splits a file's bytes into number and text and converts both from Windows-1250
 * to UTF-8. IdentityOf names one version of a file by name, size, modification time and FNV-1a
 * sum, and IdentityKey turns that into the journal's key. JournalRecord writes the identity and
 * message as one JSON line, and IdentityKeyOfRecord rebuilds the same key from such a line by
 * matching JournalRecord's exact field order and spelling rather than parsing JSON in general.
 */
#include "message_file.h"

#include "dispatch/outbox_contract.h"
#include "store/cp1250.h"

#include <cstdio>
#include <string>

namespace vornik::tools {

using dispatch::kMessageFileSuffix;
using dispatch::kMessageLineEnd;

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so text that `to` brings in is never matched
    // again: "\r\n\r\n" with CR LF to LF gives "\n\n" in two steps.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

ParsedMessage ParseMessageFile(const std::string& bytes) {
    const std::size_t lineEnd = bytes.find('\n');
    if (lineEnd == std::string::npos) return {std::nullopt, "no line end after the number"};
    std::string number = bytes.substr(0, lineEnd);
    // The number line may end in CR LF or in LF alone; either way the CR is not part of the
    // number.
    if (!number.empty() && number.back() == '\r') number.pop_back();
    std::string text = bytes.substr(lineEnd + 1);
    // The text's own last line end is the file's, not the message's.
    if (text.ends_with(kMessageLineEnd)) {
        text.resize(text.size() - kMessageLineEnd.size());
    } else if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    // Both checks come after the trimming, so a file of only a number and one line end gives "no
    // text after the number".
    if (number.empty()) return {std::nullopt, "no phone number on the first line"};
    if (text.empty()) return {std::nullopt, "no text after the number"};
    // The file's final line end was cut first, so only the breaks inside the text become LF.
    text = ReplaceAll(text, std::string(kMessageLineEnd), "\n");
    // Conversion comes last, so every search above works on the single-byte Windows-1250 bytes.
    return {Message{store::Utf8FromCp1250(number), store::Utf8FromCp1250(text)}, {}};
}

bool IsMessageFileName(const std::string& name) {
    // A name no longer than the suffix itself is refused, so the suffix alone is no message file.
    if (name.size() <= kMessageFileSuffix.size()) return false;
    std::string extension = name.substr(name.size() - kMessageFileSuffix.size());
    // Only ASCII letters are lowered, so "A.TXT" matches while Windows-1250 bytes stay as they
    // are.
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == kMessageFileSuffix;
}

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    // Taken as unsigned, so the bytes of multi-byte UTF-8 characters, all 0x80 or above, pass
    // through unchanged.
    for (unsigned char c : utf8) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

bool EndsWithLineEnd(const std::string& bytes) {
    return bytes.ends_with(kMessageLineEnd);
}

std::string NameAsUtf8(const std::string& name) {
    return store::IsValidUtf8(name) ? name : store::Utf8FromCp1250(name);
}

std::uint64_t Fingerprint(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        // XOR before multiply is the FNV-1a order; the two constants are its 64-bit offset basis
        // and prime.
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

FileIdentity IdentityOf(const std::string& name, const std::string& bytes, long long seconds, long nanoseconds) {
    char sum[17];
    // Sixteen hex digits and the terminating NUL fill the 17 bytes.
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(Fingerprint(bytes)));
    char written[48];
    // Nanoseconds are padded to nine digits: 5 s and 42 ns give "5.000000042".
    std::snprintf(written, sizeof written, "%lld.%09ld", seconds, nanoseconds);
    return FileIdentity{name, bytes.size(), written, sum};
}

std::string IdentityKey(const FileIdentity& identity) {
    // The name is JSON-quoted as the record holds it, so a key read back from a journal line
    // matches without unescaping.
    return JsonString(NameAsUtf8(identity.Name)) + "|" + std::to_string(identity.Size) + "|" + identity.Written +
           "|" + identity.Sum;
}

std::string JournalRecord(const std::string& time, const FileIdentity& identity, const Message& message) {
    return "{\"time\":" + JsonString(time) + ",\"file\":" + JsonString(NameAsUtf8(identity.Name)) +
           ",\"size\":" + std::to_string(identity.Size) + ",\"written\":" + JsonString(identity.Written) +
           ",\"sum\":" + JsonString(identity.Sum) + ",\"number\":" + JsonString(message.Number) +
           ",\"text\":" + JsonString(message.Text) + "}";
}

namespace {

// The JSON string literal that starts at `at` (its opening quote), as written; moves past it.
std::optional<std::string> StringLiteralAt(const std::string& line, std::size_t& at) {
    if (at >= line.size() || line[at] != '"') return std::nullopt;
    const std::size_t start = at++;
    while (at < line.size() && line[at] != '"') at += line[at] == '\\' ? 2 : 1;
    if (at >= line.size()) return std::nullopt;
    ++at;
    return line.substr(start, at - start);
}

bool Expect(const std::string& line, std::size_t& at, const char* text) {
    const std::size_t length = std::char_traits<char>::length(text);
    if (line.compare(at, length, text) != 0) return false;
    at += length;
    return true;
}

}  // namespace

std::optional<std::string> IdentityKeyOfRecord(const std::string& line) {
    std::size_t at = 0;
    if (!Expect(line, at, "{\"time\":") || !StringLiteralAt(line, at) || !Expect(line, at, ",\"file\":")) {
        return std::nullopt;
    }
    auto file = StringLiteralAt(line, at);
    if (!file || !Expect(line, at, ",\"size\":")) return std::nullopt;
    const std::size_t digits = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    if (at == digits) return std::nullopt;
    const std::string size = line.substr(digits, at - digits);
    if (!Expect(line, at, ",\"written\":")) return std::nullopt;
    auto written = StringLiteralAt(line, at);
    if (!written || !Expect(line, at, ",\"sum\":")) return std::nullopt;
    auto sum = StringLiteralAt(line, at);
    if (!sum) return std::nullopt;
    // The literals without their quotes, as IdentityKey has them.
    return *file + "|" + size + "|" + written->substr(1, written->size() - 2) + "|" + sum->substr(1, sum->size() - 2);
}

std::vector<std::string> ExpandArguments(const std::vector<std::string>& arguments, const Message& message) {
    std::vector<std::string> expanded;
    expanded.reserve(arguments.size());
    for (const auto& argument : arguments) {
        // One pass over the argument, so that a number or text holding "{text}" is not expanded again.
        std::string out;
        for (std::size_t i = 0; i < argument.size();) {
            // Near the end of the argument, compare sees only the bytes left, so a cut-off "{num"
            // is copied as it is.
            if (argument.compare(i, 8, "{number}") == 0) {
                out += message.Number;
                i += 8;
            } else if (argument.compare(i, 6, "{text}") == 0) {
                out += message.Text;
                i += 6;
            } else {
                out += argument[i++];
            }
        }
        expanded.push_back(std::move(out));
    }
    return expanded;
}

}  // namespace vornik::tools
