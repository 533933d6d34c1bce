/*
 * Tests three things from the clock code. FormatPicture renders a DateTime through a picture
 * string, and PictureFromStrftime turns a C library strftime format into such a picture. The test
 * seams replace and restore the system clock and the user's locale formats.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace vornik::platform {
namespace {

TEST(Pictures, FormatDatesAndTimes) {
    // Only the day-half designators are set, which is all that "tt" draws on here.
    const LocaleFormats formats{"", "", "de.", "du."};
    // A picture without "tt" keeps the 24-hour clock even for "h", so 21 prints as 21. With "tt",
    // hour 21 becomes 09 "du." and hour 0 becomes 12 "de.". Text in single quotes is copied, and a
    // doubled quote inside it gives one apostrophe.
    const std::tuple<const char*, DateTime, const char*> cases[] = {
        {"yyyy.MM.dd.", {2024, 3, 5, 0, 0, 0}, "2024.03.05."},
        {"d/M/yy", {2024, 3, 5, 0, 0, 0}, "5/3/24"},
        {"yyyy. MM. dd.", {2009, 12, 31, 0, 0, 0}, "2009. 12. 31."},
        {"h:mm:ss", {2024, 1, 1, 9, 5, 7}, "9:05:07"},
        {"HH:mm:ss", {2024, 1, 1, 9, 5, 7}, "09:05:07"},
        {"h:mm:ss", {2024, 1, 1, 21, 5, 7}, "21:05:07"},
        {"hh:mm:ss tt", {2024, 1, 1, 21, 5, 7}, "09:05:07 du."},
        {"tt h:mm", {2024, 1, 1, 0, 30, 0}, "de. 12:30"},
        {"H'h'mm", {2024, 1, 1, 7, 3, 0}, "7h03"},
        {"'It''s' H", {2024, 1, 1, 7, 3, 0}, "It's 7"},
    };
    for (const auto& [picture, when, text] : cases) EXPECT_EQ(FormatPicture(picture, when, formats), text) << picture;
}

TEST(Pictures, ComeFromTheCLibrarysFormats) {
    // Flags such as "%-d" give unpadded fields, and "%e" becomes d. Conversions with no picture
    // field, like "%b", are kept as quoted text, and a literal letter such as h is quoted so it is
    // not read as a field.
    const std::pair<const char*, const char*> cases[] = {
        {"%m/%d/%y", "MM/dd/yy"},
        {"%Y-%m-%d", "yyyy-MM-dd"},
        {"%Y. %m. %d.", "yyyy. MM. dd."},
        {"%d.%m.%Y", "dd.MM.yyyy"},
        {"%H:%M:%S", "HH:mm:ss"},
        {"%T", "HH:mm:ss"},
        {"%r", "hh:mm:ss tt"},
        {"%I:%M:%S %p", "hh:mm:ss tt"},
        {"%-d/%-m/%Y", "d/M/yyyy"},
        {"%e %b", "d' %b'"},
        {"%Hh%M", "HH'h'mm"},
    };
    for (const auto& [format, picture] : cases) EXPECT_EQ(PictureFromStrftime(format), picture) << format;
}

TEST(Clock, TheTestSeamsReplaceAndRestoreTheSystems) {
    SetClockForTesting([] { return DateTime{1999, 12, 31, 23, 59, 58}; });
    EXPECT_EQ(Now().year, 1999);
    // A null clock restores the system's. The check is only that the year is recent.
    SetClockForTesting(nullptr);
    EXPECT_GE(Now().year, 2024);

    SetLocaleFormatsForTesting(LocaleFormats{"dd/MM", "H", "", ""});
    EXPECT_EQ(UserLocaleFormats().ShortDateFormat, "dd/MM");
    // std::nullopt restores the user's own formats, which must not be empty.
    SetLocaleFormatsForTesting(std::nullopt);
    EXPECT_FALSE(UserLocaleFormats().ShortDateFormat.empty());
    EXPECT_FALSE(UserLocaleFormats().LongTimeFormat.empty());
}

}  // namespace
}  // namespace vornik::platform
