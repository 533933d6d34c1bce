#include "ui/text_bridge.h"

#include <gtest/gtest.h>

namespace vornik::ui {
namespace {

TEST(TextBridge, ShowsExactlyWhatWillBeStored) {
    const QString hungarian = QStringLiteral("Árvíztűrő tükörfúrógép €");
    EXPECT_EQ(Representable(hungarian), hungarian);
    EXPECT_EQ(ToUi(ToStore(hungarian)), hungarian);
    EXPECT_EQ(Representable(QStringLiteral("a中b😀c")), QStringLiteral("a?b?c"));
    EXPECT_EQ(ToStore(QStringLiteral("a中b")), "a?b");
}

TEST(TextBridge, LineBreaksAreCrLfInTheStoreAndCountTwice) {
    const QString text = QStringLiteral("egy\nkettő");
    EXPECT_EQ(MultiLineToStore(text), "egy\r\nkett\xF5");
    EXPECT_EQ(StoredLength(text), 10);
    EXPECT_EQ(StoredLength(QString(79, 'a') + '\n' + QString(79, 'b')), 160);
}

}  // namespace
}  // namespace vornik::ui
