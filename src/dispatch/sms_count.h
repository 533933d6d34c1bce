#pragma once

#include <optional>
#include <string>

// What a message will cost on a GSM network. The text travels as the server sends it: Windows-1250 bytes
// with CR LF line breaks, each break two characters (CR and LF are both in the GSM alphabet, and both are
// sent). One SMS holds 160 characters of the GSM 7-bit default alphabet (an extension character such as
// "€ [ ] { } ^ ~ \ |" takes two), or 70 of UCS-2 once any character is outside that alphabet; a message of
// several parts holds 153 or 67 per part, and an extension character is never split between two parts.
namespace vornik::dispatch {

enum class SmsEncoding { Gsm7, Ucs2 };

struct SmsCount {
    SmsEncoding Encoding = SmsEncoding::Gsm7;
    // Characters in the encoding's units: septets for GSM 7-bit (an extension character counts two), UCS-2
    // characters otherwise.
    int Units = 0;
    // How many SMS the message takes; 0 for an empty text.
    int Parts = 0;
    // The characters that forced UCS-2, each once, in the order they first appear (Windows-1250 bytes).
    std::string ForcingUnicode;
};

SmsCount CountSms(const std::string& text);

// How many units the parts of a count hold together: 160 or 70 for one part, 153 or 67 per part for more.
int Capacity(const SmsCount& count);

// How the count is shown, in Windows-1250: "42/160 · 1 SMS", or "93 karakter · Unicode · 2 SMS"; with the
// member count of a group, a second line with the cost of the group send: "Csoport: 12 × 2 = 24 SMS".
std::string SmsCountText(const SmsCount& count, std::optional<int> groupMembers = std::nullopt);

// The text with the accented letters that GSM 7-bit lacks replaced by their nearest letter it has: á í ó ú
// become a i o u, ő ű become ö ü, capitals alike. é, ö and ü stay: the GSM alphabet has them.
std::string ReplaceAccents(const std::string& text);

}  // namespace vornik::dispatch
