#include "message_file.h"

#include "store/cp1250.h"

#include <cstdio>

namespace vornik::tools {

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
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
    if (!number.empty() && number.back() == '\r') number.pop_back();
    std::string text = bytes.substr(lineEnd + 1);
    // The text's own last line end is the file's, not the message's.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
        text.resize(text.size() - 2);
    } else if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    if (number.empty()) return {std::nullopt, "no phone number on the first line"};
    if (text.empty()) return {std::nullopt, "no text after the number"};
    text = ReplaceAll(text, "\r\n", "\n");
    return {Message{store::Utf8FromCp1250(number), store::Utf8FromCp1250(text)}, {}};
}

bool IsMessageFileName(const std::string& name) {
    if (name.size() <= 4) return false;
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".txt";
}

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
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

std::string JournalRecord(const std::string& time, const std::string& fileName, const Message& message) {
    return "{\"time\":" + JsonString(time) + ",\"file\":" + JsonString(fileName) +
           ",\"number\":" + JsonString(message.Number) + ",\"text\":" + JsonString(message.Text) + "}";
}

std::vector<std::string> ExpandArguments(const std::vector<std::string>& arguments, const Message& message) {
    std::vector<std::string> expanded;
    expanded.reserve(arguments.size());
    for (const auto& argument : arguments) {
        // One pass over the argument, so that a number or text holding "{text}" is not expanded again.
        std::string out;
        for (std::size_t i = 0; i < argument.size();) {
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
