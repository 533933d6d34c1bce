/*
 * Converts between Windows-1250 bytes and Unicode text. A 128-entry table gives the code point of
 * each byte from 0x80 up, bytes below 0x80 stand for themselves, and the reverse lookup searches
 * that table. UTF-8 is written by AppendUtf8 and read by DecodeUtf8, which rejects truncated,
 * overlong, surrogate and out-of-range sequences. FirstUnmappable and Cp1250FromUtf8 share the one
 * Convert loop, so they always agree on which character stops a text.
 */
#include "store/cp1250.h"

#include <array>
#include <cstdint>

namespace vornik::store {

namespace {

// Eight to a line, so that a byte's row and column can be read off.
// clang-format off
constexpr char16_t kHighHalf[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};
// clang-format on

void AppendUtf8(std::string& out, char32_t cp) {
    // The width follows the code point's range: 0x1A5 is below 0x800, so it takes two bytes,
    // 0xC0|(0x1A5>>6) = 0xC6 and 0x80|(0x1A5&0x3F) = 0xA5.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes the UTF-8 sequence at `i` and moves past it; a malformed sequence gives nothing.
std::optional<char32_t> DecodeUtf8(const std::string& s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // The lead byte's high bits give the number of continuation bytes; a stray continuation byte
    // (10xxxxxx) or a lead of 0xF8 and above falls to the last branch and is malformed.
    int extra = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return std::nullopt;
    }
    // The last continuation byte sits at i + extra, so that index must lie inside the string: with
    // size 3, i = 1 and extra = 2, index 3 is past the end and the sequence is rejected.
    if (i + extra >= s.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
        unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (next & 0x3F);
    }
    // Each length has a smallest code point, so overlong forms are refused: C0 80 decodes to 0,
    // which is below the two-byte minimum of 0x80.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    // `i` moves only on success; after a failure it still points at the lead byte, and every
    // caller stops at once rather than retrying it.
    i += extra + 1;
    return cp;
}

}  // namespace

char32_t UnicodeOfCp1250(unsigned char byte) noexcept {
    // A high byte indexes the table at byte - 0x80, so 0xC3 reads entry 0x43, which is row 8,
    // column 3 of the eight-wide layout.
    return byte < 0x80 ? char32_t{byte} : char32_t{kHighHalf[byte - 0x80]};
}

std::optional<unsigned char> Cp1250OfUnicode(char32_t codePoint) noexcept {
    if (codePoint < 0x80) return static_cast<unsigned char>(codePoint);
    // A linear scan of the 128 entries, done once per converted character; the first matching
    // entry gives the byte.
    for (int i = 0; i < 128; ++i) {
        if (kHighHalf[i] == codePoint) return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

std::string Utf8FromCp1250(const std::string& bytes) {
    std::string out;
    // The extra quarter only anticipates high bytes growing into two or three UTF-8 bytes; the
    // string still grows if more are needed.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) AppendUtf8(out, UnicodeOfCp1250(static_cast<unsigned char>(c)));
    return out;
}

bool IsValidUtf8(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (!DecodeUtf8(bytes, i)) return false;
    }
    return true;
}

namespace {

// Converts `utf8` into `out` up to the first character the code page cannot hold, and tells that one.
std::optional<Unmappable> Convert(const std::string& utf8, std::string& out) {
    // `start` records where the stopping character began, because DecodeUtf8 has already moved `i`
    // past it by the time the byte lookup fails.
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        const auto cp = DecodeUtf8(utf8, i);
        // Malformed input cannot be decoded into a code point, so it is reported as U+FFFD
        // spanning only its first byte.
        if (!cp) return Unmappable{start, 1, 0xFFFD};
        const auto byte = Cp1250OfUnicode(*cp);
        if (!byte) return Unmappable{start, i - start, *cp};
        // On failure `out` keeps the bytes converted before the stopping character.
        out += static_cast<char>(*byte);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Unmappable> FirstUnmappable(const std::string& utf8) {
    // Only the report is wanted; the converted bytes are thrown away.
    std::string ignored;
    return Convert(utf8, ignored);
}

std::optional<std::string> Cp1250FromUtf8(const std::string& utf8, char32_t* unmappable) {
    std::string out;
    out.reserve(utf8.size());
    // On failure the partial output is dropped, and the caller gets only the code point, and only
    // when it passed a pointer.
    if (const auto bad = Convert(utf8, out)) {
        if (unmappable) *unmappable = bad->CodePoint;
        return std::nullopt;
    }
    return out;
}

}  // namespace vornik::store
