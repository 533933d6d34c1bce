#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vornik::platform {

// A local calendar date and time of day.
struct DateTime {
    int year = 2000;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;
    int second = 0;
};

// The user's regional date and time formats, as pictures: d dd M MM yy yyyy for the date, H HH (24-hour
// clock) h hh (12-hour clock when the picture holds tt, else as H) m mm s ss for the time, tt for the
// morning or afternoon text; text between single quotes and every other character stand for themselves.
struct LocaleFormats {
    std::string ShortDateFormat;
    std::string LongTimeFormat;
    std::string AmText;
    std::string PmText;
};

// The local date and time from the system clock, or from the clock a test set.
DateTime Now();

// The user's formats: on Windows the regional settings, elsewhere the C library's date and time formats
// of the user's LC_TIME locale; or the formats a test set.
LocaleFormats UserLocaleFormats();

// `picture` applied to `when`.
std::string FormatPicture(const std::string& picture, const DateTime& when, const LocaleFormats& formats);

// A C library (strftime) format turned into a picture; conversions without a picture form are kept as
// quoted text.
std::string PictureFromStrftime(const std::string& format);

// Test seams: a fixed clock and fixed formats, so that no test depends on the machine's time or locale.
// Passing nothing restores the system's.
void SetClockForTesting(std::function<DateTime()> clock);
void SetLocaleFormatsForTesting(std::optional<LocaleFormats> formats);

}  // namespace vornik::platform
