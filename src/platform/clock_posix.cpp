/*
 * Gives the POSIX side of the clock: the local time from the C library, and the user's LC_TIME
 * date and time formats turned into pictures.
 */
#include "platform/clock_os.h"

#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace vornik::platform::os {

DateTime LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
}

// The C library's formats of the user's LC_TIME locale, whatever locale the process itself runs in.
LocaleFormats SystemLocaleFormats() {
    LocaleFormats formats;
    locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    // When the user's environment names a locale that cannot be made, the C locale's formats are
    // used instead.
    if (user == static_cast<locale_t>(0)) user = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    formats.ShortDateFormat = PictureFromStrftime(nl_langinfo_l(D_FMT, user));
    formats.LongTimeFormat = PictureFromStrftime(nl_langinfo_l(T_FMT, user));
    formats.AmText = nl_langinfo_l(AM_STR, user);
    formats.PmText = nl_langinfo_l(PM_STR, user);
    // Freed only after every text is copied into a std::string, since nl_langinfo_l's results
    // belong to the locale object.
    freelocale(user);
    return formats;
}

}  // namespace vornik::platform::os
