#pragma once

#include <cstdint>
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

// A message file's bytes end in the CR LF that the client writes after the text: without it, the file is
// still being written or its writer died.
bool EndsWithLineEnd(const std::string& bytes);

// A file name as UTF-8: as it is when it is UTF-8, else read as Windows-1250, the client's code page.
std::string NameAsUtf8(const std::string& name);

// What tells one version of a message file from any other: after a restart, a file whose identity the
// journal holds was delivered already.
struct FileIdentity {
    std::string Name;  // as the outbox holds it
    std::uint64_t Size = 0;
    std::string Written;  // modification time, "<seconds>.<nanoseconds>"
    std::string Sum;      // FNV-1a 64 of the bytes, hexadecimal
};

// FNV-1a, 64 bits: a cheap fingerprint of bytes, for telling file versions and long names apart.
std::uint64_t Fingerprint(const std::string& bytes);

FileIdentity IdentityOf(const std::string& name, const std::string& bytes, long long seconds, long nanoseconds);

// The key under which the journal knows an identity.
std::string IdentityKey(const FileIdentity& identity);

// The journal's record of one delivered message: one line of JSON, valid UTF-8, without its line end.
std::string JournalRecord(const std::string& time, const FileIdentity& identity, const Message& message);

// The identity key of a record that JournalRecord wrote; nothing for any other line.
std::optional<std::string> IdentityKeyOfRecord(const std::string& line);

// `arguments` with "{number}" and "{text}" replaced in each; each stays one argument.
std::vector<std::string> ExpandArguments(const std::vector<std::string>& arguments, const Message& message);

}  // namespace vornik::tools
