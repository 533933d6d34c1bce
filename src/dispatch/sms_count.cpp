#include "dispatch/sms_count.h"

#include "store/cp1250.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace vornik::dispatch {

namespace {

constexpr int kSinglePartGsm = 160;
constexpr int kPartGsm = 153;
constexpr int kSinglePartUcs2 = 70;
constexpr int kPartUcs2 = 67;

// The GSM 7-bit default alphabet (3GPP TS 23.038), as Unicode.
bool InGsmBasic(char32_t c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= 'a' && c <= 'z') return true;
    if (c >= '0' && c <= '9') return true;
    static constexpr std::u32string_view kOthers =
        U"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./:;<=>?¡ÄÖÑÜ§¿äöñüà";
    return kOthers.find(c) != std::u32string_view::npos;
}

// The extension table: each of these is sent as an escape and the character, two septets.
bool InGsmExtension(char32_t c) {
    static constexpr std::u32string_view kExtension = U"\f^{}\\[~]|€";
    return kExtension.find(c) != std::u32string_view::npos;
}

// How many GSM parts septets of these sizes fill, no extension character split between two.
int GsmParts(const std::vector<int>& sizes, int total) {
    if (total == 0) return 0;
    if (total <= kSinglePartGsm) return 1;
    int parts = 1;
    int used = 0;
    for (int size : sizes) {
        if (used + size > kPartGsm) {
            ++parts;
            used = 0;
        }
        used += size;
    }
    return parts;
}

}  // namespace

SmsCount CountSms(const std::string& text) {
    SmsCount count;
    std::vector<int> septets;
    septets.reserve(text.size());
    for (char byte : text) {
        const char32_t c = store::UnicodeOfCp1250(static_cast<unsigned char>(byte));
        if (InGsmBasic(c)) {
            septets.push_back(1);
        } else if (InGsmExtension(c)) {
            septets.push_back(2);
        } else {
            count.Encoding = SmsEncoding::Ucs2;
            if (count.ForcingUnicode.find(byte) == std::string::npos) count.ForcingUnicode += byte;
        }
    }
    if (count.Encoding == SmsEncoding::Gsm7) {
        for (int size : septets) count.Units += size;
        count.Parts = GsmParts(septets, count.Units);
    } else {
        // Every character of Windows-1250 is in the Basic Multilingual Plane: one UCS-2 unit each, and units of
        // one size split anywhere.
        count.Units = static_cast<int>(text.size());
        count.Parts = count.Units == 0                  ? 0
                      : count.Units <= kSinglePartUcs2 ? 1
                                                       : (count.Units + kPartUcs2 - 1) / kPartUcs2;
    }
    return count;
}

int Capacity(const SmsCount& count) {
    const bool gsm = count.Encoding == SmsEncoding::Gsm7;
    if (count.Parts <= 1) return gsm ? kSinglePartGsm : kSinglePartUcs2;
    return count.Parts * (gsm ? kPartGsm : kPartUcs2);
}

std::string SmsCountText(const SmsCount& count, std::optional<int> groupMembers) {
    // "·" and "×" are 0xB7 and 0xD7 in Windows-1250.
    const std::string dot = " \xB7 ";
    std::string text = count.Encoding == SmsEncoding::Gsm7
                           ? std::to_string(count.Units) + "/" + std::to_string(Capacity(count)) + dot +
                                 std::to_string(count.Parts) + " SMS"
                           : std::to_string(count.Units) + " karakter" + dot + "Unicode" + dot +
                                 std::to_string(count.Parts) + " SMS";
    if (groupMembers) {
        text += "\nCsoport: " + std::to_string(*groupMembers) + " \xD7 " + std::to_string(count.Parts) + " = " +
                std::to_string(static_cast<long long>(*groupMembers) * count.Parts) + " SMS";
    }
    return text;
}

std::string ReplaceAccents(const std::string& text) {
    // Windows-1250 bytes: á í ó ú ő ű and Á Í Ó Ú Ő Ű, and what each becomes.
    static constexpr std::array<std::pair<unsigned char, char>, 12> kReplacements = {{
        {0xE1, 'a'}, {0xED, 'i'}, {0xF3, 'o'}, {0xFA, 'u'}, {0xF5, '\xF6'}, {0xFB, '\xFC'},
        {0xC1, 'A'}, {0xCD, 'I'}, {0xD3, 'O'}, {0xDA, 'U'}, {0xD5, '\xD6'}, {0xDB, '\xDC'},
    }};
    std::string out = text;
    for (char& c : out) {
        const auto it = std::find_if(kReplacements.begin(), kReplacements.end(),
                                     [&](const auto& r) { return r.first == static_cast<unsigned char>(c); });
        if (it != kReplacements.end()) c = it->second;
    }
    return out;
}

}  // namespace vornik::dispatch
