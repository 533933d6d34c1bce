/*
 * Tests CountSms on CP1250 text, checking the alphabet a text needs, its units, its parts and the
 * letters that forced UCS-2. It also covers the capacity from Capacity, the counter line from
 * SmsCountText and ReplaceAccents. Texts are written in UTF-8 and converted first, so the counter
 * sees the bytes it gets in use. The cases show the limits: 160 septets in one GSM-7 part or 153
 * per part beyond that, and 70 characters in one UCS-2 part or 67 per part beyond that.
 */
#include "dispatch/sms_count.h"

#include "store/cp1250.h"

#include <gtest/gtest.h>

namespace vornik::dispatch {
namespace {

// std::optional::value throws if a letter has no CP1250 byte, so a bad test text fails loudly.
std::string Cp1250(const std::string& utf8) { return store::Cp1250FromUtf8(utf8).value(); }

TEST(SmsCount, CountsUnitsAndPartsByTheAlphabetTheTextNeeds) {
    struct Case {
        std::string utf8;
        SmsEncoding encoding;
        int units;
        int parts;
    };
    const std::string a = "a";
    // Here 161 'a' need two parts of 153, so 306 fits two and 307 needs three. With 152 'a', the
    // two-septet € would take positions 153 and 154, across the first limit, so it starts part
    // two. That part then holds € plus 151 'b', and one 'b' spills into a third part. With 151
    // 'a', the € ends exactly at 153 and two parts suffice. UCS-2 works the same way: 70 fits one
    // part, 71 needs two of 67, and 135 needs three. A backtick or a tab also forces UCS-2.
    const Case cases[] = {
        {"", SmsEncoding::Gsm7, 0, 0},
        {"Hello", SmsEncoding::Gsm7, 5, 1},
        {std::string(160, 'a'), SmsEncoding::Gsm7, 160, 1},
        {std::string(161, 'a'), SmsEncoding::Gsm7, 161, 2},
        {std::string(306, 'a'), SmsEncoding::Gsm7, 306, 2},
        {std::string(307, 'a'), SmsEncoding::Gsm7, 307, 3},
        // A line break travels as CR LF: two characters.
        {"a\r\nb", SmsEncoding::Gsm7, 4, 1},
        // Extension characters take two septets.
        {"€[]{}^~\\|", SmsEncoding::Gsm7, 18, 1},
        {std::string(159, 'a') + "€", SmsEncoding::Gsm7, 161, 2},
        // An extension character that would straddle two parts starts the next one.
        {std::string(152, 'a') + "€" + std::string(152, 'b'), SmsEncoding::Gsm7, 306, 3},
        {std::string(151, 'a') + "€" + std::string(153, 'b'), SmsEncoding::Gsm7, 306, 2},
        // One character outside the alphabet makes the whole message UCS-2.
        {"á", SmsEncoding::Ucs2, 1, 1},
        {"á" + std::string(69, 'a'), SmsEncoding::Ucs2, 70, 1},
        {"á" + std::string(70, 'a'), SmsEncoding::Ucs2, 71, 2},
        {"á" + std::string(133, 'a'), SmsEncoding::Ucs2, 134, 2},
        {"á" + std::string(134, 'a'), SmsEncoding::Ucs2, 135, 3},
        {"€á", SmsEncoding::Ucs2, 2, 1},
        {"`", SmsEncoding::Ucs2, 1, 1},
        {"a\tb", SmsEncoding::Ucs2, 3, 1},
    };
    for (const auto& c : cases) {
        const SmsCount count = CountSms(Cp1250(c.utf8));
        EXPECT_EQ(count.Encoding, c.encoding) << c.utf8;
        EXPECT_EQ(count.Units, c.units) << c.utf8;
        EXPECT_EQ(count.Parts, c.parts) << c.utf8;
    }
}

TEST(SmsCount, EveryHungarianLetterIsInItsPlace) {
    // é, É, ö, Ö, ü and Ü belong to the GSM alphabet, while the acute and double-acute vowels do
    // not.
    for (const char* gsm : {"é", "É", "ö", "Ö", "ü", "Ü", "@$_§¤ÄäÇßÉ!?"}) {
        EXPECT_EQ(CountSms(Cp1250(gsm)).Encoding, SmsEncoding::Gsm7) << gsm;
    }
    for (const char* ucs2 : {"á", "Á", "í", "Í", "ó", "Ó", "ú", "Ú", "ő", "Ő", "ű", "Ű"}) {
        const SmsCount count = CountSms(Cp1250(ucs2));
        EXPECT_EQ(count.Encoding, SmsEncoding::Ucs2) << ucs2;
        // ForcingUnicode holds, in CP1250, the very letters that made the text UCS-2.
        EXPECT_EQ(count.ForcingUnicode, Cp1250(ucs2)) << ucs2;
    }
    // Each letter that forced UCS-2 is named once, in the order it first appears.
    EXPECT_EQ(CountSms(Cp1250("őrült árvíz, ő á")).ForcingUnicode, Cp1250("őáí"));
}

TEST(SmsCount, TheCapacityIsWhatThePartsHold) {
    // Capacity is the size of the parts the text needs: 160 for one GSM-7 part, 306 for two, 70
    // for one UCS-2 part and 134 for two.
    EXPECT_EQ(Capacity(CountSms("hi")), 160);
    EXPECT_EQ(Capacity(CountSms(std::string(200, 'a'))), 306);
    EXPECT_EQ(Capacity(CountSms(Cp1250("á"))), 70);
    EXPECT_EQ(Capacity(CountSms(Cp1250("á") + std::string(100, 'a'))), 134);
}

TEST(SmsCount, TheCountIsShownAsTheWindowSaysIt) {
    // GSM-7 counts show "units/capacity", while UCS-2 counts show "N karakter · Unicode". The
    // second argument adds a group line that multiplies the parts by the number of recipients.
    EXPECT_EQ(store::Utf8FromCp1250(SmsCountText(CountSms("Szia"))), "4/160 · 1 SMS");
    EXPECT_EQ(store::Utf8FromCp1250(SmsCountText(CountSms(std::string(200, 'a')))), "200/306 · 2 SMS");
    EXPECT_EQ(store::Utf8FromCp1250(SmsCountText(CountSms(Cp1250("á") + std::string(92, 'a')))),
              "93 karakter · Unicode · 2 SMS");
    EXPECT_EQ(store::Utf8FromCp1250(SmsCountText(CountSms(Cp1250("á")), 12)), "1 karakter · Unicode · 1 SMS\nCsoport: 12 × 1 = 12 SMS");
    EXPECT_EQ(store::Utf8FromCp1250(SmsCountText(CountSms(""))), "0/160 · 0 SMS");
}

TEST(SmsCount, ReplacingAccentsLeavesOnlyLettersOfTheGsmAlphabet) {
    // ReplaceAccents maps á, í, ó, ú to plain vowels and ő, ű to ö, ü, in both cases, and leaves é
    // alone. This makes the result GSM-7, and text without such letters comes back unchanged.
    const std::string replaced = ReplaceAccents(Cp1250("Árvíztűrő tükörfúrógép: ŐŰ őű ÁÍÓÚ áíóú é É"));
    EXPECT_EQ(replaced, Cp1250("Arviztürö tükörfurogép: ÖÜ öü AIOU aiou é É"));
    EXPECT_EQ(CountSms(replaced).Encoding, SmsEncoding::Gsm7);
    EXPECT_EQ(ReplaceAccents("plain [text]"), "plain [text]");
}

}  // namespace
}  // namespace vornik::dispatch
