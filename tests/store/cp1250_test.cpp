#include "store/cp1250.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vornik::store {
namespace {

TEST(Cp1250, EveryByteSurvivesTheRoundTripThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    auto back = Cp1250FromUtf8(Utf8FromCp1250(all));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, all);
}

TEST(Cp1250, HungarianLettersAndSymbolsMapToTheirBytes) {
    EXPECT_EQ(Cp1250FromUtf8("árvíztűrő tükörfúrógép ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP €„”"),
              std::string("\xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p \xC1RV\xCDZT\xDBR\xD5 T\xDCK\xD6RF\xDAR\xD3G\xC9P "
                           "\x80\x84\x94"));
    EXPECT_EQ(Utf8FromCp1250("\xF5\xFB\xD5\xDB"), "őűŐŰ");
}

TEST(Cp1250, RefusesWhatItCannotHoldAndNamesIt) {
    char32_t bad = 0;
    EXPECT_FALSE(Cp1250FromUtf8("ok 中", &bad).has_value());
    EXPECT_EQ(bad, U'中');
    EXPECT_FALSE(Cp1250FromUtf8("emoji 😀", &bad).has_value());
    EXPECT_EQ(bad, U'😀');
    // Malformed UTF-8: a lone continuation byte, a truncated sequence, an overlong form.
    for (const char* malformed : {"\x80", "\xC3", "\xE2\x82", "\xC0\xAF"}) {
        EXPECT_FALSE(Cp1250FromUtf8(malformed).has_value()) << testing::PrintToString(std::string(malformed));
    }
}

TEST(Cp1250, FindsTheFirstCharacterItCannotHoldAndItsBytes) {
    struct Case {
        std::string utf8;
        std::optional<Unmappable> expected;
    };
    const Case cases[] = {
        {"árvíztűrő €", std::nullopt},
        {"", std::nullopt},
        // After two-byte letters that it holds, so that the offset counts bytes, not characters.
        {"ő中x", Unmappable{2, 3, U'中'}},
        {"中ő", Unmappable{0, 3, U'中'}},
        {"é😀中", Unmappable{2, 4, U'😀'}},
        {"ñ", Unmappable{0, 2, U'ñ'}},
        // Malformed: the byte where decoding fails, even before a character it cannot hold.
        {"a\xC3 中", Unmappable{1, 1, 0xFFFD}},
        {"ab\xE2\x82", Unmappable{2, 1, 0xFFFD}},
        {"\xED\xA0\x80", Unmappable{0, 1, 0xFFFD}},
    };
    for (const auto& c : cases) {
        const auto found = FirstUnmappable(c.utf8);
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << testing::PrintToString(c.utf8);
        if (!found) continue;
        EXPECT_EQ(found->Offset, c.expected->Offset) << testing::PrintToString(c.utf8);
        EXPECT_EQ(found->Length, c.expected->Length) << testing::PrintToString(c.utf8);
        EXPECT_EQ(found->CodePoint, c.expected->CodePoint) << testing::PrintToString(c.utf8);
        // Whatever refuses the text names the same character.
        char32_t bad = 0;
        EXPECT_FALSE(Cp1250FromUtf8(c.utf8, &bad));
        EXPECT_EQ(bad, c.expected->CodePoint);
    }
}

}  // namespace
}  // namespace vornik::store
