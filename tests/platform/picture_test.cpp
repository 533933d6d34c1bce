/*
 * Tests TokenizePicture, which cuts a date or time picture into field tokens and text tokens. A
 * field token carries a letter and its run length, and a text token carries literal text. The test
 * also covers HasDayHalf, which tells from those tokens whether a picture has a day-half field.
 */
#include "platform/picture.h"

#include <gtest/gtest.h>

namespace vornik::platform {
namespace {

// A field token has no text, and a text token has letter 0 and width 0, matching what the
// tokenizer produces.
PictureToken Field(char letter, std::size_t width) { return PictureToken{letter, width, {}}; }
PictureToken Text(const char* text) { return PictureToken{0, 0, text}; }

TEST(Pictures, AreCutIntoFieldsAndTexts) {
    // Texts can be quoted with either ' or ". Inside one kind of quote the other kind is literal,
    // and a doubled single quote gives one apostrophe, so "d''''" yields d followed by one quote.
    const std::pair<const char*, std::vector<PictureToken>> cases[] = {
        {"yyyy.MM.dd.", {Field('y', 4), Text("."), Field('M', 2), Text("."), Field('d', 2), Text(".")}},
        {"h:mm:ss tt", {Field('h', 1), Text(":"), Field('m', 2), Text(":"), Field('s', 2), Text(" "), Field('t', 2)}},
        // Letters that are no field, quoted texts and their neighbours make one text.
        {"dd-MMM-yyyy g", {Field('d', 2), Text("-"), Field('M', 3), Text("-"), Field('y', 4), Text(" g")}},
        {"'Date:' d", {Text("Date: "), Field('d', 1)}},
        {"'it''s' \"dd\"", {Text("it's dd")}},
        {"d''''", {Field('d', 1), Text("'")}},
        {"\"a'b\"H'x\"y'", {Text("a'b"), Field('H', 1), Text("x\"y")}},
        // An unclosed quote runs to the end.
        {"H 'open", {Field('H', 1), Text(" open")}},
        {"", {}},
    };
    for (const auto& [picture, tokens] : cases) EXPECT_EQ(TokenizePicture(picture), tokens) << picture;
}

// A "t" counts only when it stands as a field; the same letter inside quotes is text.
TEST(Pictures, AreOnTheTwelveHourClockOnlyWithAnUnquotedDayHalf) {
    EXPECT_TRUE(HasDayHalf(TokenizePicture("h:mm t")));
    EXPECT_FALSE(HasDayHalf(TokenizePicture("h:mm 'tt'")));
    EXPECT_FALSE(HasDayHalf(TokenizePicture("h:mm \"t\"")));
}

}  // namespace
}  // namespace vornik::platform
