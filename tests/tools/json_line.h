#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// A JSON check of our own (RFC 8259), so that the stand-in's journal is judged by the grammar and not by the
// stand-in's own writer: a record cut by a kill, two records run together, a stray byte, a broken UTF-8
// sequence or a member named twice all make a line that is no record.
namespace vornik::test {

// An object's members: strings decoded (UTF-8), any other value as it is written.
using JsonMembers = std::map<std::string, std::string>;

// Why `line` is not one JSON object of valid UTF-8 that names each member once, or empty when it is; its
// members are then in `members`.
std::string JsonLineProblem(std::string_view line, JsonMembers& members);

// The members of `line`, when it is such an object.
std::optional<JsonMembers> ReadJsonLine(std::string_view line);

// One member of a journal line as ReadJsonLine gives it, or "<missing>" when the line has none of that
// name or is no such object.
std::string JsonField(std::string_view line, const std::string& key);

}  // namespace vornik::test
