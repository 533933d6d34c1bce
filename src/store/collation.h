#pragma once

#include <cstdint>
#include <string_view>

// The one order of every sorted list of the program, on Windows-1250 text. Letters are compared first
// without regard to accents and letter case ("ádám" stands beside "Adam"), Hungarian's ö/ő and ü/ű as letters
// of their own after o and u; then accents, then letter case, and last the bytes, so that the order is
// total and equal texts are the only ones that compare equal. Blanks and punctuation come before digits,
// digits before letters.
namespace vornik::store {

int Collate(std::string_view a, std::string_view b) noexcept;

// Compares by the letters alone (accents and letter case ignored).
int ComparePrimary(std::string_view a, std::string_view b) noexcept;

// True when `text` begins with `prefix`, letter case ignored.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) noexcept;

// A number in the collation's order, for sorting large lists by integers: CollationKey(a) < CollationKey(b)
// means Collate(a, b) < 0. It holds the letters of the first kCollationKeyBytes bytes (accents and letter
// case ignored), so texts that share them have equal keys and need Collate to tell them apart.
inline constexpr std::size_t kCollationKeyBytes = 8;
std::uint64_t CollationKey(std::string_view text) noexcept;

struct CollateLess {
    bool operator()(std::string_view a, std::string_view b) const noexcept { return Collate(a, b) < 0; }
};

}  // namespace vornik::store
