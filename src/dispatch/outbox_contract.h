#pragma once

#include <string>
#include <string_view>

// What the program and an SMS server agree on in the outbox directory. The program writes the message files
// and reads the markers; the server (a real one, or vornik-standin) does the opposite. Both sides build on
// these, so that they cannot drift apart.
namespace vornik::dispatch {

// Stands in the outbox while a server takes messages from it.
inline constexpr const char* kServerMarker = "outbox.$$$";
// Stands in the outbox while that server cannot deliver; the program then sends nothing.
inline constexpr const char* kErrorMarker = "errorlog.$$$";
// A message file's name ends in this (the server takes any letter case); anything else is not a message.
inline constexpr std::string_view kMessageFileSuffix = ".txt";
// Ends every line of a message file, the last one included: a file without it is not whole yet.
inline constexpr std::string_view kMessageLineEnd = "\r\n";

// A message file: the phone number on the first line, the text (its line breaks CR LF) on the lines after
// it. Both in Windows-1250.
inline std::string MessageFileContent(const std::string& number, const std::string& text) {
    std::string content;
    content.reserve(number.size() + text.size() + 2 * kMessageLineEnd.size());
    content += number;
    content += kMessageLineEnd;
    content += text;
    content += kMessageLineEnd;
    return content;
}

}  // namespace vornik::dispatch
