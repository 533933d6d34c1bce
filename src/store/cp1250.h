#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Windows-1250, the code page of every file the program reads and writes. The windows convert their
// Unicode text here, once, on the way in and out; the rest of the program handles only the bytes.
namespace vornik::store {

// The Unicode code point of one Windows-1250 byte. The five bytes that the code page leaves undefined map
// to the control characters of the same value, so that every byte survives a round trip.
char32_t UnicodeOfCp1250(unsigned char byte) noexcept;

// The Windows-1250 byte of a code point, or nothing when the code page cannot hold it.
std::optional<unsigned char> Cp1250OfUnicode(char32_t codePoint) noexcept;

// Windows-1250 bytes as UTF-8.
std::string Utf8FromCp1250(const std::string& bytes);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(const std::string& bytes);

// The first character of UTF-8 text that Windows-1250 cannot hold, and where its bytes are, so that it can be
// shown as it was typed. A malformed sequence counts as U+FFFD and spans its first byte.
struct Unmappable {
    std::size_t Offset = 0;
    std::size_t Length = 0;
    char32_t CodePoint = 0;
};
std::optional<Unmappable> FirstUnmappable(const std::string& utf8);

// UTF-8 as Windows-1250 bytes. On the first character the code page cannot hold (or a malformed UTF-8
// sequence), gives nothing and tells that character in `unmappable`.
std::optional<std::string> Cp1250FromUtf8(const std::string& utf8, char32_t* unmappable = nullptr);

}  // namespace vornik::store
