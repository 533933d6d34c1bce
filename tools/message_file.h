#pragma once

#include <optional>
#include <string>
#include <vector>

// What the stand-in server makes of the files in the outbox, kept apart from its loop so that it can be
// tested on its own.
namespace vornik::tools {

// A message file: the phone number on its first line, the text on the lines after it, Windows-1250 with
// CR LF line ends.
struct Message {
    std::string Number;  // UTF-8
    std::string Text;    // UTF-8, line breaks as LF
};

struct ParsedMessage {
    std::optional<Message> Parsed;
    std::string Problem;  // why the file cannot be used, when it cannot
};

ParsedMessage ParseMessageFile(const std::string& bytes);

// True for the names of message files: ending in ".txt" (any letter case), and not a marker.
bool IsMessageFileName(const std::string& name);

// A JSON string literal of UTF-8 text.
std::string JsonString(const std::string& utf8);

// The journal's record of one delivered message: one line of JSON, without its line end.
std::string JournalRecord(const std::string& time, const std::string& fileName, const Message& message);

// `arguments` with "{number}" and "{text}" replaced in each; each stays one argument.
std::vector<std::string> ExpandArguments(const std::vector<std::string>& arguments, const Message& message);

}  // namespace vornik::tools
