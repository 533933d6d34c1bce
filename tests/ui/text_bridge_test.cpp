/*
 * Tests the bridge between Qt text and the Windows-1250 bytes of the store. What the window shows
 * with Representable must match ToUi(ToStore(...)) exactly. Each character the code page cannot
 * hold becomes one '?', a surrogate pair included. Multi-line text is stored with CRLF line
 * breaks.
 */
#include "ui/text_bridge.h"

#include "store/cp1250.h"

#include <gtest/gtest.h>

namespace vornik::ui {
namespace {

TEST(TextBridge, ShowsExactlyWhatWillBeStored) {
    const QString hungarian = QStringLiteral("Árvíztűrő tükörfúrógép €");
    EXPECT_EQ(Representable(hungarian), hungarian);
    EXPECT_EQ(ToUi(ToStore(hungarian)), hungarian);
    // The emoji is a surrogate pair, two QChars, yet it yields a single '?'.
    EXPECT_EQ(Representable(QStringLiteral("a中b😀c")), QStringLiteral("a?b?c"));
    EXPECT_EQ(ToStore(QStringLiteral("a中b")), "a?b");
}

TEST(TextBridge, EveryByteCrossesAsTheCodePageSaysAndComesBack) {
    for (int value = 0; value < 256; ++value) {
        const char byte = static_cast<char>(value);
        const QString shown = ToUi(std::string_view(&byte, 1));
        // Every one of the 256 bytes must decode to exactly one QChar, or the later index checks
        // would be misaligned.
        ASSERT_EQ(shown.size(), 1) << value;
        EXPECT_EQ(static_cast<char32_t>(shown.at(0).unicode()), store::UnicodeOfCp1250(static_cast<unsigned char>(value)))
            << value;
        EXPECT_EQ(ToStore(shown), std::string(1, byte)) << value;
        EXPECT_EQ(Representable(shown), shown) << value;
    }
    // All bytes in one text, each in its place.
    std::string all;
    for (int value = 0; value < 256; ++value) all += static_cast<char>(value);
    const QString shown = ToUi(all);
    ASSERT_EQ(shown.size(), 256);
    for (int value = 0; value < 256; ++value) {
        EXPECT_EQ(static_cast<char32_t>(shown.at(value).unicode()), store::UnicodeOfCp1250(static_cast<unsigned char>(value)));
    }
    EXPECT_EQ(ToStore(shown), all);
    EXPECT_TRUE(ToUi("").isEmpty());
}

TEST(TextBridge, ACharacterTheCodePageCannotHoldIsOneQuestionMark) {
    const QChar lowSurrogate(char16_t{0xDE00});
    // The low surrogate comes first and the high one ends the text, so neither has a partner.
    const QChar highSurrogate(char16_t{0xD83D});
    struct Case {
        const char* name;
        QString text;
        std::string stored;
    };
    const Case cases[] = {
        {"outside the code page", QStringLiteral("\u0080\u00E1\u00FF\u0100\u2122\u2123\uFFFF"), "?\xE1??\x99??"},
        {"a pair of surrogates", QStringLiteral("a😀b"), "a?b"},
        {"lone surrogates", QString(lowSurrogate) + u'a' + highSurrogate, "?a?"},
        {"two pairs in a row", QStringLiteral("😀😀"), "??"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToStore(c.text), c.stored) << c.name;
        // What the window shows for unstorable text is the stored bytes read back, '?' marks and
        // all.
        EXPECT_EQ(Representable(c.text), ToUi(c.stored)) << c.name;
    }
}

TEST(TextBridge, LineBreaksAreCrLfInTheStoreAndCountTwice) {
    const QString text = QStringLiteral("egy\nkettő");
    EXPECT_EQ(MultiLineToStore(text), "egy\r\nkett\xF5");
    EXPECT_EQ(MultiLineToStore(QStringLiteral("\n\na中\n")), "\r\n\r\na?\r\n");
    // "egy\nkettő" is 9 QChars, and its newline stores as two bytes, so the count is 10.
    EXPECT_EQ(StoredLength(text), 10);
    // 79 + 2 + 79 = 160.
    EXPECT_EQ(StoredLength(QString(79, 'a') + '\n' + QString(79, 'b')), 160);
}

}  // namespace
}  // namespace vornik::ui
