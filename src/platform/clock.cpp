/*
 * Supplies the current time, the user's date and time formats, and the tools that turn those
 * formats into text. Now and UserLocaleFormats each first check an override held in a
 * function-local static, which the two SetForTesting functions fill or clear; with no override
 * they ask the operating system. FormatPicture renders a picture string, split into field tokens
 * by TokenizePicture, using the values of one DateTime. PictureFromStrftime turns a C strftime
 * format into such a picture, so both kinds of format can go through FormatPicture.
 */
#include "platform/clock.h"

#include "platform/clock_os.h"
#include "platform/picture.h"

namespace vornik::platform {

namespace {

// Created on first use. An empty function means no override is set.
std::function<DateTime()>& TestClock() {
    static std::function<DateTime()> clock;
    return clock;
}

std::optional<LocaleFormats>& TestFormats() {
    static std::optional<LocaleFormats> formats;
    return formats;
}

// Pads with leading zeros but never cuts digits: (7, 2) gives "07", and (123, 2) gives "123".
std::string Padded(int value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// Doubles each single quote and wraps the result in quotes: it's becomes 'it''s'.
std::string Quoted(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\'') {
            out += "''";
        } else {
            out += c;
        }
    }
    return "'" + out + "'";
}

}  // namespace

DateTime Now() {
    if (TestClock()) return TestClock()();
    return os::LocalNow();
}

LocaleFormats UserLocaleFormats() {
    if (TestFormats()) return *TestFormats();
    // Computed once, on the first call that has no override, so later locale changes are not seen.
    // Empty system formats fall back to the defaults below.
    static const LocaleFormats system = [] {
        LocaleFormats formats = os::SystemLocaleFormats();
        if (formats.ShortDateFormat.empty()) formats.ShortDateFormat = "yyyy.MM.dd.";
        if (formats.LongTimeFormat.empty()) formats.LongTimeFormat = "H:mm:ss";
        return formats;
    }();
    return system;
}

std::string FormatPicture(const std::string& picture, const DateTime& when, const LocaleFormats& formats) {
    const std::vector<PictureToken> tokens = TokenizePicture(picture);
    // "h" counts the hours of a 12-hour clock only beside a morning/afternoon text, as in the pictures of the
    // system this format comes from; without one it is the plain hour of the day.
    const bool twelveHour = HasDayHalf(tokens);
    std::string out;
    for (const PictureToken& token : tokens) {
        // A field token of any width of 2 or more pads to 2 digits. A width of 1 means no padding.
        const int width = token.width >= 2 ? 2 : 1;
        switch (token.field) {
            case 0: out += token.text; break;
            // Three or more y give four digits. Otherwise the year modulo 100 is used, so 2005
            // with "yy" gives "05" and with "y" gives "5".
            case 'y': out += token.width >= 3 ? Padded(when.year, 4) : Padded(when.year % 100, width); break;
            case 'M': out += Padded(when.month, width); break;
            case 'd': out += Padded(when.day, width); break;
            case 'H': out += Padded(when.hour, width); break;
            case 'h': {
                // Hour 0 becomes 12 and hour 13 becomes 1 on a 12-hour clock. Without a
                // morning/afternoon text, hour 13 stays 13.
                const int hour12 = when.hour % 12;
                out += Padded(twelveHour ? (hour12 == 0 ? 12 : hour12) : when.hour, width);
                break;
            }
            case 'm': out += Padded(when.minute, width); break;
            case 's': out += Padded(when.second, width); break;
            case 't': out += when.hour < 12 ? formats.AmText : formats.PmText; break;
        }
    }
    return out;
}

// Plain text gathers in a literal buffer and is flushed just before each token. A literal holding
// a letter or a quote is wrapped in quotes, so it is not read as fields: "%H h" becomes HH' h'.
std::string PictureFromStrftime(const std::string& format) {
    std::string picture;
    std::string literal;
    auto flushLiteral = [&] {
        if (literal.empty()) return;
        bool needsQuotes = false;
        for (char c : literal) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'' || c == '"') needsQuotes = true;
        }
        picture += needsQuotes ? Quoted(literal) : literal;
        literal.clear();
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A '%' at the very end has no conversion after it, so it is kept as plain text.
        if (format[i] != '%' || i + 1 == format.size()) {
            literal += format[i];
            continue;
        }
        char conv = format[++i];
        // Flags and field widths of the GNU C library: the padding they ask for is the picture's concern.
        bool unpadded = false;
        while ((conv == '-' || conv == '_' || conv == '0' || conv == '^' || conv == '#' || conv == 'E' ||
                conv == 'O' || (conv >= '1' && conv <= '9')) &&
               i + 1 < format.size()) {
            // Only '-' changes the output: "%-d" gives "d" instead of "dd". The other flags and
            // widths are skipped.
            if (conv == '-') unpadded = true;
            conv = format[++i];
        }
        const char* token = nullptr;
        switch (conv) {
            case 'Y': token = "yyyy"; break;
            case 'y': token = "yy"; break;
            case 'C': token = nullptr; break;
            case 'm': token = unpadded ? "M" : "MM"; break;
            case 'd': token = unpadded ? "d" : "dd"; break;
            case 'e': token = "d"; break;
            case 'H': token = unpadded ? "H" : "HH"; break;
            case 'k': token = "H"; break;
            case 'I': token = unpadded ? "h" : "hh"; break;
            case 'l': token = "h"; break;
            case 'M': token = unpadded ? "m" : "mm"; break;
            case 'S': token = unpadded ? "s" : "ss"; break;
            case 'p':
            case 'P': token = "tt"; break;
            case 'D': token = "MM/dd/yy"; break;
            case 'F': token = "yyyy-MM-dd"; break;
            case 'T': token = "HH:mm:ss"; break;
            case 'R': token = "HH:mm"; break;
            case 'r': token = "hh:mm:ss tt"; break;
            // These add to the literal and continue, so nothing is flushed until the next real
            // token or the end.
            case '%': literal += '%'; continue;
            case 'n': literal += '\n'; continue;
            case 't': literal += '\t'; continue;
            default: break;
        }
        if (token == nullptr) {
            // No picture form (month names and the like): keep the conversion visible as text.
            literal += '%';
            literal += conv;
            continue;
        }
        flushLiteral();
        picture += token;
    }
    flushLiteral();
    return picture;
}

void SetClockForTesting(std::function<DateTime()> clock) { TestClock() = std::move(clock); }

void SetLocaleFormatsForTesting(std::optional<LocaleFormats> formats) { TestFormats() = std::move(formats); }

}  // namespace vornik::platform
