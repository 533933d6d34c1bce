// The lists of the windows as the user knows them from the platform the windows come from: an entry moved
// to with the arrow keys in an opened drop-down list is picked, and a list box keeps its selection under
// clicks that pick no other entry.
#include "platform/clock.h"
#include "ui/groups_window.h"
#include "ui/item_viewer.h"
#include "ui/list_box.h"
#include "ui/list_combo_box.h"
#include "ui/main_window.h"
#include "ui/phonebook_window.h"
#include "ui/sent_list_window.h"
#include "ui/ui_fixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <functional>

namespace vornik::ui {
namespace {

class ListBehaviourTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Every test here gets the same settings file as the other window tests, written after the
        // base set-up.
        WriteBytes("sendcfg.txt", "out\\\r\n0\r\n");
    }
    void TearDown() override {
        UiTest::TearDown();
        // Resets the clock and locale overrides that a test may set, so they cannot carry over
        // into the next test.
        platform::SetClockForTesting(nullptr);
        platform::SetLocaleFormatsForTesting(std::nullopt);
    }

    // Opens the combo box's list with F4 and presses `keys` in it, each where the platform delivers it (the
    // opened list holds the keyboard); notes the field's text and what `shown` says after every key.
    static QStringList KeysInOpenList(ListComboBox* combo, std::initializer_list<Qt::Key> keys,
                                      const std::function<QString()>& shown) {
        QStringList seen;
        combo->setFocus();
        // F4 goes to the window's platform handle, as a real key press would, not straight to the
        // combo box.
        Press(combo->window()->windowHandle(), Qt::Key_F4);
        QWidget* list = QApplication::activePopupWidget();
        // Only the popup that holds the combo box's own view counts; any other popup, or none,
        // fails the test and returns the empty list.
        if (list == nullptr || !list->isAncestorOf(combo->view())) {
            ADD_FAILURE() << "F4 opened no list";
            return seen;
        }
        for (Qt::Key key : keys) {
            // Later keys go to the popup's handle because the opened list holds the keyboard.
            Press(list->windowHandle(), key);
            EXPECT_TRUE(combo->view()->isVisible()) << seen.size();
            // Each record is the field text, " > ", then what the pick handler showed, e.g.
            // "Anna;06-1 2 > 0612".
            seen << combo->lineEdit()->text() + " > " + shown();
        }
        // The mouse passing over another entry only highlights it.
        const QString picked = combo->lineEdit()->text();
        QAbstractItemView* view = combo->view();
        // Hovering over row 0 must move the view's current index there while the field keeps the
        // text picked by the keys.
        const QPoint over = view->visualRect(view->model()->index(0, 0)).center();
        QMouseEvent move(QEvent::MouseMove, over, view->viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        Settle();
        EXPECT_EQ(view->currentIndex().row(), 0);
        EXPECT_EQ(combo->lineEdit()->text(), picked);
        // Escape closes the list without undoing the pick made by the arrows.
        Press(list->windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(view->isVisible());
        EXPECT_EQ(combo->lineEdit()->text(), picked);
        return seen;
    }

    static void Press(QWindow* window, Qt::Key key) {
        ASSERT_NE(window, nullptr);
        QTest::keyClick(window, key);
        Settle();
    }

    static QStringList Entries(const QAbstractItemView* list) {
        QStringList entries;
        // Reads column 0 of each row as its display text.
        for (int row = 0; row < list->model()->rowCount(); ++row) entries << list->model()->index(row, 0).data().toString();
        return entries;
    }
    static QPoint RowCentre(ListBox* list, int row) {
        return list->visualRect(list->model()->index(row, 0)).center();
    }
    // A point in the empty part of the list, under its last row.
    static QPoint BelowLastRow(ListBox* list) {
        const QRect last = list->visualRect(list->model()->index(list->model()->rowCount() - 1, 0));
        // Fails the test when there are not 10 pixels of empty space under the last row, since the
        // point would then lie outside the viewport.
        EXPECT_LT(last.bottom() + 10, list->viewport()->height());
        return {last.center().x(), last.bottom() + 10};
    }
    static void ClickAt(ListBox* list, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Clicks in viewport coordinates, the same ones visualRect gives row positions in, then
        // lets the event loop run.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, at);
        Settle();
    }
};

TEST_F(ListBehaviourTest, ArrowKeysInAnOpenedListPickTheEntryAndRaiseThePickHandler) {
    WriteText("phbook.txt", "Anna;06-1 2\r\nBéla;+36 30\r\nCili;7\r\n");
    WriteText("grpnames.grp", "Alfa\r\nBeta\r\n");
    WriteText("Alfa.grp", "Anna;1\r\n");
    WriteText("Beta.grp", "Béla;2\r\nCili;3\r\n");
    Start();
    const struct {
        const char* window;
        std::function<ListComboBox*()> open;
        // What the window's pick handler shows of the entry: the contact's phone, the group's members.
        std::function<QString()> shown;
        QStringList seen;
    } cases[] = {
        {"main",
         [&] { return Find<ListComboBox>(forms_.Form1, "ComboBox1"); },
         [&] { return Find<QLineEdit>(forms_.Form1, "Edit1")->text(); },
         {"Anna;06-1 2 > 0612", "Béla;+36 30 > +3630", "Cili;7 > 7", "Béla;+36 30 > +3630"}},
        {"groups",
         [&] {
             // This case opens the groups window through the main window's menu command before
             // looking up its combo box.
             Find<QAction>(forms_.Form1, "Csoportok1")->trigger();
             Settle();
             return Find<ListComboBox>(forms_.Form7(), "ComboBox1");
         },
         [&] { return Entries(Find<ListBox>(forms_.Form7(), "ListBox2")).join(' '); },
         {"Alfa > Anna;1", "Beta > Béla;2 Cili;3", "Beta > Béla;2 Cili;3", "Alfa > Anna;1"}},
    };
    // Each list gets Down, Down, Down, Up. With three contacts the Downs pick Anna, Béla, Cili and
    // Up returns to Béla; the phone field keeps only "+" and digits, so "+36 30" shows "+3630".
    // With two groups the third Down stays on Beta, Up returns to Alfa, and the member list shows
    // the picked group file's lines.
    for (const auto& c : cases) {
        EXPECT_EQ(KeysInOpenList(c.open(), {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, c.shown), c.seen)
            << c.window;
    }
}

TEST_F(ListBehaviourTest, ClicksThatPickNoOtherContactKeepTheSelectionForDeleting) {
    WriteText("phbook.txt", "Anna;1\r\nBéla;2\r\nCili;3\r\n");
    Start();
    Find<QAction>(forms_.Form1, "Nevek1")->trigger();
    Settle();
    auto* list = Find<ListBox>(forms_.Form6, "ListBox1");
    const struct {
        const char* name;
        std::function<QPoint()> at;
        Qt::KeyboardModifiers modifiers;
        int selected;
    } cases[] = {
        {"below the last row", [&] { return BelowLastRow(list); }, Qt::NoModifier, 1},
        {"ctrl on the selected row", [&] { return RowCentre(list, 1); }, Qt::ControlModifier, 1},
        {"ctrl on another row", [&] { return RowCentre(list, 2); }, Qt::ControlModifier, 2},
    };
    for (const auto& c : cases) {
        // Each case starts from row 1 picked by a plain click, so the second click is judged
        // against a known selection.
        ClickAt(list, RowCentre(list, 1));
        ASSERT_EQ(list->SelectedRow(), 1) << c.name;
        ClickAt(list, c.at(), c.modifiers);
        // A plain click in empty space and a Ctrl-click on the selected row both leave row 1
        // selected; a Ctrl-click on row 2 moves the selection there.
        EXPECT_EQ(list->SelectedRow(), c.selected) << c.name;
    }

    // "Töröl" still finds the contact clicked last.
    ClickAt(list, RowCentre(list, 1));
    // The click below the rows must not drop the selection that the delete button acts on.
    ClickAt(list, BelowLastRow(list));
    // Answers yes to the one question the delete button must ask.
    boxes_.answers = {true};
    Click(Find<QPushButton>(forms_.Form6, "Button2"));
    EXPECT_EQ(boxes_.questions.size(), 1);
    // Row 1, "Béla;2", is the one removed.
    EXPECT_EQ(Entries(list), (QStringList{"Anna;1", "Cili;3"}));
}

TEST_F(ListBehaviourTest, ADoubleClickBelowTheLastSentLineShowsTheSelectedLine) {
    // A fixed clock and locale make the sent list read the day file written below and show its
    // lines in a known format.
    platform::SetClockForTesting([] { return platform::DateTime{2024, 3, 15, 12, 0, 0}; });
    platform::SetLocaleFormatsForTesting(platform::LocaleFormats{"yyyy.MM.dd.", "H:mm:ss", "de.", "du."});
    WriteText("sent20240315.txt", "9:05:07; Anna;123; Szia\r\n10:00:00; Béla;456; Helló\r\n");
    Start();
    Click(Find<QPushButton>(forms_.Form1, "Button2"));
    auto* list = Find<ListBox>(forms_.Form3(), "ListBox1");
    auto* memo = Find<QPlainTextEdit>(forms_.Form4(), "Memo1");
    // Row 0 is picked first, so the double-click below the rows has a selection to show.
    ClickAt(list, RowCentre(list, 0));
    ASSERT_EQ(list->SelectedRow(), 0);

    // As the mouse delivers a double-click: press, release, double-click, release.
    const QPoint below = BelowLastRow(list);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    // The double-click lands on no row, so the selection stays on row 0 and the viewer shows that
    // row's whole line.
    Settle();
    EXPECT_EQ(list->SelectedRow(), 0);
    ASSERT_TRUE(forms_.Form4()->isVisible());
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("9:05:07; Anna;123; Szia"));
    Click(Find<QPushButton>(forms_.Form4(), "Button1"));
    EXPECT_FALSE(forms_.Form4()->isVisible());
}

}  // namespace
}  // namespace vornik::ui
