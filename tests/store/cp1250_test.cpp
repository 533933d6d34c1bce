#include "store/cp1250.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vornik::store
