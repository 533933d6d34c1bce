#include "ui/ui_fixture.h"

#include "store/cp1250.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <filesystem>

namespace vornik::ui {

void UiTest::SetUp() {
    StartDirTest::SetUp();
    std::filesystem::create_directory("out");
    WriteBytes("out/outbox.$$$", "");
    SetMessageBoxesForTesting(&boxes_);
    PrepareRun();
}

void UiTest::TearDown() {
    QApplication::closeAllWindows();
    EndProgram();
    SetMessageBoxesForTesting(nullptr);
    StartDirTest::TearDown();
}

void UiTest::Start() {
    CreateForms(forms_);
    if (!forms_.Form1->isVisible()) forms_.Form1->show();
    Settle();
}

void UiTest::EndProgram() {
    delete forms_.Form1;
    forms_ = Forms{};
    Settle();
}

void UiTest::StartOver() {
    // Exactly the end of one test and the beginning of the next, with the fixture's own steps.
    UiTest::TearDown();
    boxes_ = FakeBoxes{};
    UiTest::SetUp();
}

void UiTest::Click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    Settle();
}

void UiTest::Type(QWidget* widget, const QString& text) {
    ASSERT_NE(widget, nullptr);
    widget->setFocus();
    // Keys go where the platform sends them: to the widget that holds the focus for this one (a combo box
    // holds it for its text field).
    while (widget->focusProxy() != nullptr) widget = widget->focusProxy();
    // One key press per character, carrying the character as its text, as a keyboard with any layout (or an
    // input method) delivers it; QTest's own typing knows only ASCII.
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString character(text[i]);
        if (text[i].isHighSurrogate() && i + 1 < text.size()) character += text[++i];
        const int key = character.size() == 1 && character[0].unicode() < 0x100 ? character[0].toUpper().unicode() : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, character);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, character);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
    Settle();
}

void UiTest::Settle() { QApplication::processEvents(); }

void UiTest::WriteText(const std::string& name, const std::string& utf8) {
    WriteBytes(name, store::Cp1250FromUtf8(utf8).value());
}

std::string UiTest::ReadText(const std::string& name) { return store::Utf8FromCp1250(ReadBytes(name)); }

}  // namespace vornik::ui
