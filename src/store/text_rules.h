#pragma once

#include <string>
#include <string_view>
#include <vector>

// The small rules that names, numbers, keys, dates and message texts go through. Every text is Windows-1250
// bytes; a blank is the byte 0x20 and nothing else.
namespace vornik::store {

std::string TrimBlanks(std::string_view text);
// The same without a string of its own: the part of `text` between its leading and trailing blanks.
std::string_view TrimmedView(std::string_view text);
std::string RemoveSpaces(std::string_view text);
std::string RemoveSpacesAndDashes(std::string_view text);
std::string RemoveDots(std::string_view text);
// Every CR and every LF becomes one blank, in its place.
std::string BreaksToSpaces(std::string_view text);
// The text after the first ";" of a contact line, or the whole line when it holds none.
std::string PhoneOfContact(std::string_view contactLine);
// A control character of Windows-1250: those of ASCII, DEL, and the bytes that the code page leaves
// undefined, which stand for the control characters of the same value.
bool IsControlCharacter(unsigned char byte);

// A group name without its blanks; the group's member file is the key followed by ".grp".
std::string GroupKey(std::string_view groupName);

// The lines of an existing working file, in file order, each without its leading and trailing blanks.
std::vector<std::string> LoadTrimmedLines(const std::string& fileName);
// The same, appended to `lines` as they are read: after a failure, `lines` holds those read before it.
void LoadTrimmedLines(const std::string& fileName, std::vector<std::string>& lines);
// The same for a file that may be absent (as FileExists tells): false, with nothing appended, then.
bool LoadTrimmedLinesIfPresent(const std::string& fileName, std::vector<std::string>& lines);

}  // namespace vornik::store
