#include "platform/clock.h"

#include <ctime>

#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>
#endif

namespace vornik::platform {

namespace {

std::function<DateTime()>& TestClock() {
    static std::function<DateTime()> clock;
    return clock;
}

std::optional<LocaleFormats>& TestFormats() {
    static std::optional<LocaleFormats> formats;
    return formats;
}

std::string Padded(int value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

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

#ifdef _WIN32
std::string LocaleInfo(LCTYPE type) {
    char buffer[128] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer) == 0) return {};
    return buffer;
}
#endif

LocaleFormats SystemFormats() {
    LocaleFormats formats;
#ifdef _WIN32
    formats.ShortDateFormat = LocaleInfo(LOCALE_SSHORTDATE);
    formats.LongTimeFormat = LocaleInfo(LOCALE_STIMEFORMAT);
    formats.AmText = LocaleInfo(LOCALE_S1159);
    formats.PmText = LocaleInfo(LOCALE_S2359);
#else
    locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) user = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    formats.ShortDateFormat = PictureFromStrftime(nl_langinfo_l(D_FMT, user));
    formats.LongTimeFormat = PictureFromStrftime(nl_langinfo_l(T_FMT, user));
    formats.AmText = nl_langinfo_l(AM_STR, user);
    formats.PmText = nl_langinfo_l(PM_STR, user);
    freelocale(user);
#endif
    if (formats.ShortDateFormat.empty()) formats.ShortDateFormat = "yyyy.MM.dd.";
    if (formats.LongTimeFormat.empty()) formats.LongTimeFormat = "H:mm:ss";
    return formats;
}

}  // namespace

DateTime Now() {
    if (TestClock()) return TestClock()();
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
}

LocaleFormats UserLocaleFormats() {
    if (TestFormats()) return *TestFormats();
    static const LocaleFormats system = SystemFormats();
    return system;
}

// "h" counts the hours of a 12-hour clock only beside a morning/afternoon text, as in the pictures of the
// system this format comes from; without one it is the plain hour of the day.
bool HasDayHalf(const std::string& picture) {
    char quote = 0;
    for (char c : picture) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == 't') {
            return true;
        }
    }
    return false;
}

std::string FormatPicture(const std::string& picture, const DateTime& when, const LocaleFormats& formats) {
    const bool twelveHour = HasDayHalf(picture);
    std::string out;
    std::size_t i = 0;
    while (i < picture.size()) {
        char c = picture[i];
        if (c == '\'' || c == '"') {
            // Quoted text; a doubled quote inside stands for the quote itself.
            std::size_t j = i + 1;
            while (j < picture.size()) {
                if (picture[j] == c) {
                    if (j + 1 < picture.size() && picture[j + 1] == c) {
                        out += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                out += picture[j++];
            }
            i = j + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        const bool twoDigits = run >= 2;
        switch (c) {
            case 'y':
                out += run >= 3 ? Padded(when.year, 4) : Padded(when.year % 100, twoDigits ? 2 : 1);
                break;
            case 'M':
                out += Padded(when.month, twoDigits ? 2 : 1);
                break;
            case 'd':
                out += Padded(when.day, twoDigits ? 2 : 1);
                break;
            case 'H':
                out += Padded(when.hour, twoDigits ? 2 : 1);
                break;
            case 'h': {
                if (!twelveHour) {
                    out += Padded(when.hour, twoDigits ? 2 : 1);
                    break;
                }
                int hour12 = when.hour % 12;
                out += Padded(hour12 == 0 ? 12 : hour12, twoDigits ? 2 : 1);
                break;
            }
            case 'm':
                out += Padded(when.minute, twoDigits ? 2 : 1);
                break;
            case 's':
                out += Padded(when.second, twoDigits ? 2 : 1);
                break;
            case 't':
                out += when.hour < 12 ? formats.AmText : formats.PmText;
                break;
            default:
                out.append(run, c);
                break;
        }
        i += run;
    }
    return out;
}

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
