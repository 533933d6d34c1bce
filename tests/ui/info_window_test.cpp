/*
 * Checks the info window that the main window's "Info1" menu action opens. It checks the title,
 * size and modality, the text and placement of each label, and the OK button. It also checks that
 * closing the window by OK or by the title bar hides it and ends the modal state. Reopening must
 * show it where it was moved to, with the same texts. The fixture writes a settings file for each
 * run, triggers the menu action and, after the event loop settles, takes the window from `forms_`.
 */
#include "ui/info_window.h"

#include "ui/main_window.h"
#include "ui/ui_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <functional>

namespace vornik::ui {
namespace {

class InfoWindowTest : public UiTest {
protected:
    void PrepareRun() override {
        // Gives each run a settings file whose first line is the outbox folder "out\" and whose
        // second is a counter of 0.
        WriteBytes("sendcfg.txt", "out\\\r\n0\r\n");
    }

    // Opens the window with the main window's menu command "Info".
    void Open() {
        // The program is started only on the first call, so a reopen after closing reuses the
        // running program and its window object.
        if (forms_.Form1 == nullptr) Start();
        Find<QAction>(forms_.Form1, "Info1")->trigger();
        Settle();
        // The pointer is taken after Settle, once the menu command has had its effect.
        window_ = forms_.Form8();
    }

    // Collects the nine label texts in a fixed order, so two calls can be compared as lists to
    // tell whether reopening changed any text.
    QStringList LabelTexts() {
        QStringList texts;
        for (const char* name : {"Label1", "Label8", "Label6", "Label7", "Label2", "Label4", "Label3", "Label5", "Label9"}) {
            texts << Find<QLabel>(window_, name)->text();
        }
        return texts;
    }

    TForm8* window_ = nullptr;
};

TEST_F(InfoWindowTest, TellsWhatTheProgramIsForAndWhoMadeIt) {
    Open();
    ASSERT_TRUE(window_->isVisible());
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Info"));
    EXPECT_EQ(window_->size(), QSize(359, 213));
    EXPECT_EQ(QApplication::activeModalWidget(), window_);

    struct Line {
        const char* name;
        QPoint at;
        QString text;  // empty: the maker's contact line, any text
    };
    const Line lines[] = {
        {"Label1", {152, 8}, "VornikSender"},
        {"Label8", {16, 37}, "Ez egy segédprogram az SMS-ek egyszerű és gyors létrehozásához."},
        {"Label6", {16, 56}, "Az SMS üzenetek tényleges küldéséhez futnia kell a hálózaton az"},
        {"Label7", {16, 75}, "\"Vornik\" kiszolgáló alkalmazásnak!"},
        {"Label2", {16, 107}, {}},
        {"Label4", {16, 126}, {}},
        {"Label3", {16, 145}, {}},
        {"Label5", {16, 164}, {}},
        {"Label9", {16, 183}, {}},
    };
    auto* ok = Find<QPushButton>(window_, "Button1");
    const QRect client = window_->rect();
    for (const Line& line : lines) {
        auto* label = Find<QLabel>(window_, line.name);
        // The contact lines are only required to be non-blank, whatever they say.
        if (line.text.isEmpty()) {
            EXPECT_FALSE(label->text().trimmed().isEmpty()) << line.name;
        } else {
            EXPECT_EQ(label->text(), line.text) << line.name;
        }
        // Each label is exactly as large as its text, wholly inside the window and clear of the OK button.
        EXPECT_EQ(label->geometry(), QRect(line.at, label->sizeHint())) << line.name;
        EXPECT_TRUE(client.contains(label->geometry())) << line.name;
        EXPECT_FALSE(label->geometry().intersects(ok->geometry())) << line.name;
    }

    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_EQ(ok->geometry(), QRect(268, 172, 75, 25));
    // The OK button starts with the focus.
    EXPECT_TRUE(ok->hasFocus());
}

TEST_F(InfoWindowTest, OkAndTheTitleBarCloseItAndItReopensWhereItWasLeft) {
    const std::pair<const char*, std::function<void()>> closings[] = {
        {"OK", [this] { Click(Find<QPushButton>(window_, "Button1")); }},
        {"title bar", [this] { window_->close(); }},
    };
    Open();
    const QStringList texts = LabelTexts();
    // Moves the window 40 right and 30 down from where it opened, so the reopen check can tell a
    // kept position from a fresh placement.
    const QPoint place = window_->pos() + QPoint(40, 30);
    window_->move(place);
    for (const auto& [name, closeWindow] : closings) {
        // Both ways of closing act on the same window object, which Open brought back at the end
        // of the previous turn.
        closeWindow();
        Settle();
        EXPECT_FALSE(window_->isVisible()) << name;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << name;
        EXPECT_TRUE(forms_.Form1->isVisible()) << name;

        Open();
        EXPECT_TRUE(window_->isVisible()) << name;
        EXPECT_EQ(window_->pos(), place) << name;
        EXPECT_EQ(LabelTexts(), texts) << name;
    }
    // Neither closing nor reopening may show any message or error box.
    EXPECT_TRUE(boxes_.messages.isEmpty());
    EXPECT_TRUE(boxes_.errors.isEmpty());
}

}  // namespace
}  // namespace vornik::ui
