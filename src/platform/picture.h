#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vornik::platform {

// One piece of a date or time picture (see LocaleFormats): a field, or text that stands for itself.
struct PictureToken {
    // The field's letter (d M y H h m s t), or 0 for text.
    char field = 0;
    // How many times the field's letter stands in a row.
    std::size_t width = 0;
    // The text, quotes taken away; empty for a field.
    std::string text;

    bool operator==(const PictureToken&) const = default;
};

// `picture` cut into its fields and texts. Text in single or double quotes stands for itself, a doubled
// quote inside for the quote; an unclosed quote runs to the end. Neighbouring texts come as one token.
// Every reader of a picture goes through here, so that the log's file names, the time stamps and the date
// picker never read one picture two ways.
std::vector<PictureToken> TokenizePicture(const std::string& picture);

// True when the picture holds a morning/afternoon field, which makes "h" the hour of a 12-hour clock.
bool HasDayHalf(const std::vector<PictureToken>& tokens);

}  // namespace vornik::platform
