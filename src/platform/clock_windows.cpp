#include "platform/clock_os.h"

#include <windows.h>

namespace vornik::platform::os {

namespace {

// The regional setting in Windows-1250, the code page of the log it goes into, whatever the system's ANSI
// code page is: read in UTF-16 and converted here rather than taken through GetLocaleInfoA.
std::string LocaleInfo(LCTYPE type) {
    wchar_t wide[128] = {};
    const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, wide, sizeof wide / sizeof wide[0]);
    if (length <= 1) return {};
    char bytes[256] = {};
    const int size = WideCharToMultiByte(1250, 0, wide, length - 1, bytes, sizeof bytes, "?", nullptr);
    return std::string(bytes, size > 0 ? static_cast<std::size_t>(size) : 0);
}

}  // namespace

DateTime LocalNow() {
    SYSTEMTIME local;
    GetLocalTime(&local);
    return DateTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

LocaleFormats SystemLocaleFormats() {
    LocaleFormats formats;
    formats.ShortDateFormat = LocaleInfo(LOCALE_SSHORTDATE);
    formats.LongTimeFormat = LocaleInfo(LOCALE_STIMEFORMAT);
    formats.AmText = LocaleInfo(LOCALE_S1159);
    formats.PmText = LocaleInfo(LOCALE_S2359);
    return formats;
}

}  // namespace vornik::platform::os
