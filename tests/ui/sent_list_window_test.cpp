/*
 * Drives the sent list (TForm3) and the item viewer (TForm4) through their widgets. Open clicks
 * the main window's Button2, and Use collects the list view, date picker, close button and the
 * viewer's memo by object name. The fixture fixes the clock and the short date format, and the
 * format decides each day's log file name, so WriteText calls set up which days have a log. The
 * tests cover layout and tab order, the silent load on opening, and loading on a calendar close-up
 * or Enter. They also cover the message for a day without a log, double-clicks into the viewer,
 * read failures, and a standalone pair joined through ItemOpened.
 */
#include "ui/sent_list_window.h"

#include "platform/clock.h"
#include "store/text_file.h"
#include "ui/item_viewer.h"
#include "ui/main_window.h"
#include "ui/ui_fixture.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>

namespace vornik::ui {
namespace {

// The message told when the picked day has no log file; the load at opening never shows it.
const QString kNoLog = QStringLiteral("Nincs küldött SMS!");

// Today is 15 March 2024 and the short date format "yyyy.MM.dd.", so today's log is "sent20240315.txt".
class SentListTest : public UiTest {
protected:
    void PrepareRun() override {
        // Raw bytes for the send configuration, which the program reads when it starts.
        WriteBytes("sendcfg.txt", "out\\\r\n0\r\n");
        platform::SetClockForTesting([] { return platform::DateTime{2024, 3, 15, 23, 59, 58}; });
        UseShortDateFormat("yyyy.MM.dd.");
    }

    // Sets the short date picture; the time picture and the two markers stay fixed.
    static void UseShortDateFormat(const char* picture) {
        platform::SetLocaleFormatsForTesting(platform::LocaleFormats{picture, "H:mm:ss", "de.", "du."});
    }

    // Starts the program when it has not started yet and opens the sent list with "Elküldött".
    void Open() {
        // Start runs only while forms_.Form1 is null, so a second Open within one run reuses the
        // program.
        if (forms_.Form1 == nullptr) Start();
        Click(Find<QPushButton>(forms_.Form1, "Button2"));
        // Use runs after the click, since these windows are fetched from the running program.
        Use(forms_.Form3(), forms_.Form4());
    }

    // The windows that the test drives: the program's, or ones built alone.
    void Use(TForm3* sentList, TForm4* viewer) {
        window_ = sentList;
        list_ = Find<QListView>(window_, "ListBox1");
        picker_ = Find<QDateEdit>(window_, "DateTimePicker1");
        close_ = Find<QPushButton>(window_, "Button1");
        viewer_ = viewer;
        memo_ = Find<QPlainTextEdit>(viewer_, "Memo1");
    }

    QStringList Items() const {
        QStringList items;
        for (int row = 0; row < list_->model()->rowCount(); ++row) items << list_->model()->index(row, 0).data().toString();
        return items;
    }

    // Drops the calendar down with the mouse on the picker's arrow, moves `daysBack` days back in it with the
    // arrow key, and closes it with `key`: Return picks the day, Escape dismisses the calendar.
    void UseCalendar(int daysBack, Qt::Key key) {
        QTest::mouseClick(picker_, Qt::LeftButton, Qt::NoModifier, QPoint(picker_->width() - 6, picker_->height() / 2));
        Settle();
        // The calendar lives in its own pop-up window, whose visibility shows whether it is
        // dropped down.
        QWidget* calendar = picker_->calendarWidget()->window();
        ASSERT_TRUE(calendar->isVisible());
        // Focus inside the calendar means the following keys reach it, not the picker's field.
        ASSERT_TRUE(calendar->isAncestorOf(QApplication::focusWidget()));
        for (int i = 0; i < daysBack; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QTest::keyClick(QApplication::focusWidget(), key);
        Settle();
        // Both Return and Escape must close the pop-up.
        ASSERT_FALSE(calendar->isVisible());
    }

    void PressEnterInPicker() {
        picker_->setFocus();
        // Where the keyboard really delivers it.
        ASSERT_EQ(QApplication::focusWidget(), picker_);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        Settle();
    }

    // A double-click as the mouse delivers it: press, release, double-click, release.
    void DoubleClick(QPoint at) {
        QWidget* viewport = list_->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
        Settle();
    }
    // Aims at the centre of the row's visual rectangle.
    void DoubleClickRow(int row) { DoubleClick(list_->visualRect(list_->model()->index(row, 0)).center()); }

    // All null until Use fills them.
    TForm3* window_ = nullptr;
    QListView* list_ = nullptr;
    QDateEdit* picker_ = nullptr;
    QPushButton* close_ = nullptr;
    TForm4* viewer_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
};

// The next control that the Tab key reaches from `from`.
QWidget* NextTabStop(QWidget* from) {
    QWidget* at = from->nextInFocusChain();
    // Skips widgets that take no Tab focus, those that pass focus to a proxy, and those hidden
    // within the window; nextInFocusChain wraps around the chain.
    while (!(at->focusPolicy() & Qt::TabFocus) || at->focusProxy() != nullptr || !at->isVisibleTo(from->window())) {
        at = at->nextInFocusChain();
    }
    return at;
}

TEST_F(SentListTest, WindowsLookAsTheUserKnowsThem) {
    WriteText("sent20240315.txt", "9:05:07; Anna;123; Szia\r\n");
    Open();
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Elküldött SMS-ek listája"));
    EXPECT_EQ(window_->size(), QSize(587, 341));
    EXPECT_EQ(close_->text(), QStringLiteral("Bezár"));
    EXPECT_EQ(close_->geometry(), QRect(502, 302, 75, 25));
    EXPECT_EQ(list_->geometry(), QRect(8, 8, 569, 281));
    EXPECT_EQ(picker_->geometry(), QRect(8, 306, 89, 21));
    EXPECT_TRUE(picker_->calendarPopup());
    EXPECT_EQ(list_->visualRect(list_->model()->index(1, 0)).top() - list_->visualRect(list_->model()->index(0, 0)).top(), 13);
    EXPECT_EQ(list_->selectionMode(), QAbstractItemView::SingleSelection);

    // The focus starts on "Bezár"; Tab runs on to the list and the picker.
    EXPECT_TRUE(close_->hasFocus());
    // NextTabStop follows the focus chain instead of pressing Tab, so the starting focus stays on
    // close_.
    EXPECT_EQ(NextTabStop(close_), list_);
    EXPECT_EQ(NextTabStop(list_), picker_);

    // Row 0 holds the log's only line; row 1 is its separator.
    DoubleClickRow(0);
    ASSERT_TRUE(viewer_->isVisible());
    EXPECT_EQ(viewer_->windowTitle(), QStringLiteral("Listaelem megtekintése"));
    EXPECT_EQ(viewer_->size(), QSize(550, 127));
    EXPECT_EQ(memo_->geometry(), QRect(8, 16, 525, 57));
    auto* viewerClose = Find<QPushButton>(viewer_, "Button1");
    EXPECT_EQ(viewerClose->text(), QStringLiteral("Bezár"));
    EXPECT_EQ(viewerClose->geometry(), QRect(458, 89, 75, 25));
    // The viewer opens with the focus in its text field.
    EXPECT_TRUE(memo_->hasFocus());
    EXPECT_EQ(NextTabStop(memo_), viewerClose);
}

TEST_F(SentListTest, OpensOnTodaysLogSilently) {
    struct Case {
        const char* name;
        const char* log;  // nullptr: no log file today
        QStringList items;
    };
    const Case cases[] = {
        {"no log", nullptr, {}},
        {"empty log", "", {}},
        {"three lines", "9:05:07; Anna;123; Szia\r\n\r\n14:00:01; Team A; ; Ülés; 10-kor",
         {"9:05:07; Anna;123; Szia", " ", "", " ", "14:00:01; Team A; ; Ülés; 10-kor", " "}},
    };
    for (const Case& c : cases) {
        if (c.log != nullptr) WriteText("sent20240315.txt", c.log);
        Open();
        EXPECT_TRUE(window_->isVisible()) << c.name;
        // Opening always shows today, and tells nothing even when the log is absent or empty.
        EXPECT_EQ(picker_->date(), QDate(2024, 3, 15)) << c.name;
        EXPECT_EQ(Items(), c.items) << c.name;
        EXPECT_TRUE(boxes_.messages.isEmpty()) << c.name;
        EXPECT_TRUE(boxes_.errors.isEmpty()) << c.name;
        // StartOver drops the program, so the next case starts it afresh.
        StartOver();
    }
}

TEST_F(SentListTest, ThePickerShowsTheUsersShortDateFormat) {
    struct Case {
        const char* picture;
        QString shown;
        const char* logName;
    };
    // Each case gives the picture, the picker's text for the clock's day, and the log name the
    // window must read. Quoted text shows literally, "''" gives one quote, and "dd" in double
    // quotes stays as written. In the log name "/", ":" and "\" become "-" and dots are dropped,
    // so "d/M/yy" gives "sent5-3-24.txt". "MMM" shows the month as digits.
    const Case cases[] = {
        {"yyyy.MM.dd.", "2024.03.05.", "sent20240305.txt"},
        {"d/M/yy", "5/3/24", "sent5-3-24.txt"},
        {"dd-MMM-yyyy", "05-03-2024", "sent05-03-2024.txt"},
        {"yyyy. MM. dd. 'nap'", "2024. 03. 05. nap", "sent2024 03 05 nap.txt"},
        {"'Date:' d\\M\\yyyy", "Date: 5\\3\\2024", "sentDate- 5-3-2024.txt"},
        {"'it''s' d \"dd\" M", "it's 5 dd 3", "sentit's 5 dd 3.txt"},
        {"d'''' M''''", "5' 3'", "sent5' 3'.txt"},
    };
    platform::SetClockForTesting([] { return platform::DateTime{2024, 3, 5, 8, 0, 0}; });
    for (const Case& c : cases) {
        UseShortDateFormat(c.picture);
        // Only the file named for this picture exists, so the items prove which name was read.
        WriteText(c.logName, "line\r\n");
        Open();
        EXPECT_EQ(picker_->text(), c.shown) << c.picture;
        EXPECT_EQ(picker_->date(), QDate(2024, 3, 5)) << c.picture;
        EXPECT_EQ(Items(), (QStringList{"line", " "})) << c.picture;
        StartOver();
        // Set again after StartOver, so the next case runs on the same day.
        platform::SetClockForTesting([] { return platform::DateTime{2024, 3, 5, 8, 0, 0}; });
    }
}

TEST_F(SentListTest, ClosingTheCalendarLoadsTheDayItHolds) {
    WriteText("sent20240315.txt", "today\r\n");
    WriteText("sent20240314.txt", "yesterday 1\r\nyesterday 2\r\n");
    // An empty log, unlike a day with no file, loads without a message.
    WriteText("sent20240312.txt", "");
    struct Case {
        const char* name;
        int daysBack;
        Qt::Key key;
        QDate day;
        QStringList items;
        QStringList messages;
    };
    // Run in order: each starts from the day the one before left in the picker.
    const Case cases[] = {
        {"today again", 0, Qt::Key_Return, {2024, 3, 15}, {"today", " "}, {}},
        {"day before", 1, Qt::Key_Return, {2024, 3, 14}, {"yesterday 1", " ", "yesterday 2", " "}, {}},
        {"dismissed", 0, Qt::Key_Escape, {2024, 3, 14}, {"yesterday 1", " ", "yesterday 2", " "}, {}},
        {"no log", 1, Qt::Key_Return, {2024, 3, 13}, {}, {kNoLog}},
        {"no log, dismissed", 0, Qt::Key_Escape, {2024, 3, 13}, {}, {kNoLog}},
        {"empty log", 1, Qt::Key_Return, {2024, 3, 12}, {}, {}},
    };
    Open();
    // Trace: Return on today reloads today, and one day back loads the 14th's two lines. Escape
    // still loads the day the picker holds. One more day back reaches the 13th with no log, so the
    // message is told and the list stays empty, at Escape too. The 12th has an empty log, so
    // nothing is told.
    for (const Case& c : cases) {
        // Cleared each case so that only this close-up's messages are compared.
        boxes_.messages.clear();
        UseCalendar(c.daysBack, c.key);
        Settle();
        EXPECT_EQ(picker_->date(), c.day) << c.name;
        EXPECT_EQ(Items(), c.items) << c.name;
        EXPECT_EQ(boxes_.messages, c.messages) << c.name;
    }
}

TEST_F(SentListTest, ADayWithoutALogIsToldAtEveryCloseUpAfterTheSilentOpening) {
    Open();
    EXPECT_TRUE(boxes_.messages.isEmpty());
    // Even Escape, which picks no new day, reloads the held day and tells again that it has no
    // log.
    UseCalendar(0, Qt::Key_Escape);
    EXPECT_EQ(boxes_.messages, QStringList{kNoLog});
    UseCalendar(0, Qt::Key_Return);
    EXPECT_EQ(boxes_.messages, (QStringList{kNoLog, kNoLog}));
    // Enter in the field does the same.
    PressEnterInPicker();
    EXPECT_EQ(boxes_.messages, (QStringList{kNoLog, kNoLog, kNoLog}));
    EXPECT_TRUE(Items().isEmpty());
}

TEST_F(SentListTest, ADayChangedWithTheKeyboardLoadsOnlyOnEnter) {
    WriteText("sent20240315.txt", "today\r\n");
    WriteText("sent20240311.txt", "eleventh\r\n");
    WriteText("sent20240314.txt", "fourteenth\r\n");
    struct Case {
        const char* name;
        // Changes the picker's date through its field while it has the focus.
        std::function<void(QDateEdit*)> change;
        QDate day;
        QStringList items;
        QStringList messages;
    };
    const Case cases[] = {
        {"digits", [](QDateEdit* picker) { picker->setSelectedSection(QDateTimeEdit::DaySection); Type(picker, "11"); },
         {2024, 3, 11}, {"eleventh", " "}, {}},
        {"arrow key", [](QDateEdit* picker) { picker->setSelectedSection(QDateTimeEdit::DaySection); QTest::keyClick(picker, Qt::Key_Down); },
         {2024, 3, 14}, {"fourteenth", " "}, {}},
        {"digits, no log", [](QDateEdit* picker) { picker->setSelectedSection(QDateTimeEdit::MonthSection); Type(picker, "02"); },
         {2024, 2, 15}, {}, {kNoLog}},
    };
    for (const Case& c : cases) {
        Open();
        picker_->setFocus();
        c.change(picker_);
        Settle();
        EXPECT_EQ(picker_->date(), c.day) << c.name;
        // The date changes at once, but the list still shows today's log and nothing is told.
        EXPECT_EQ(Items(), (QStringList{"today", " "})) << c.name;
        EXPECT_TRUE(boxes_.messages.isEmpty()) << c.name;

        // Enter loads the typed day; pressing it again shows each line still once.
        for (int press = 0; press < 2; ++press) {
            boxes_.messages.clear();
            PressEnterInPicker();
            EXPECT_EQ(Items(), c.items) << c.name;
            EXPECT_EQ(boxes_.messages, c.messages) << c.name;
        }
        // Other characters do nothing.
        Type(picker_, " ");
        EXPECT_EQ(Items(), c.items) << c.name;
        // Closes the window so that the next Open starts again from today.
        close_->click();
        Settle();
    }
}

TEST_F(SentListTest, ADoubleClickedLineOpensTheViewerAndASeparatorOpensNothing) {
    WriteText("sent20240315.txt", "9:05:07; Anna;123; Szia\r\n\r\nlast\r\n");
    Open();
    // Three lines, each with its separator: rows 0, 2 and 4 are lines, rows 1, 3 and 5 separators.
    ASSERT_EQ(Items().size(), 6);
    struct Case {
        const char* name;
        std::function<void()> doubleClick;
        bool opens;
        QString memo;
    };
    const Case cases[] = {
        {"line", [&] { DoubleClickRow(0); }, true, "9:05:07; Anna;123; Szia"},
        {"separator", [&] { DoubleClickRow(1); }, false, " "},
        {"empty line", [&] { DoubleClickRow(2); }, true, ""},
        {"last line", [&] { DoubleClickRow(4); }, true, "last"},
    };
    for (const Case& c : cases) {
        memo_->setPlainText(QStringLiteral("before"));
        c.doubleClick();
        EXPECT_EQ(viewer_->isVisible(), c.opens) << c.name;
        EXPECT_EQ(memo_->toPlainText(), c.memo) << c.name;
        EXPECT_TRUE(window_->isVisible()) << c.name;
        if (viewer_->isVisible()) {
            // The viewer runs modal above the still visible sent list.
            EXPECT_EQ(QApplication::activeModalWidget(), viewer_) << c.name;
            Click(Find<QPushButton>(viewer_, "Button1"));
            EXPECT_FALSE(viewer_->isVisible()) << c.name;
            // The field keeps the item until the next double-click.
            EXPECT_EQ(memo_->toPlainText(), c.memo) << c.name;
        }
    }
}

TEST_F(SentListTest, ADoubleClickInAnEmptyListDoesNothing) {
    Open();
    memo_->setPlainText(QStringLiteral("before"));
    // A point near the top of an empty list hits no row, so no item is opened.
    DoubleClick(QPoint(20, 5));
    EXPECT_FALSE(viewer_->isVisible());
    EXPECT_EQ(memo_->toPlainText(), QStringLiteral("before"));
    EXPECT_TRUE(boxes_.messages.isEmpty());
}

TEST_F(SentListTest, TheViewerWrapsALongLineReadOnlyWithoutScrollBars) {
    // Long enough to need more than one line at the memo's width.
    const std::string longLine = "9:05:07; Kovács Ádám;+36301234567; " + std::string(60, 'x') + " " +
                                 "Holnap kilenckor megbeszélés a nagy tárgyalóban, kérem hozzák a negyedéves számokat!";
    WriteText("sent20240315.txt", longLine + "\r\n");
    Open();
    DoubleClickRow(0);
    ASSERT_TRUE(viewer_->isVisible());
    EXPECT_EQ(memo_->toPlainText(), QString::fromStdString(longLine));
    // The memo's single block lays out over more than one line, so the text wraps.
    EXPECT_GT(memo_->document()->firstBlock().layout()->lineCount(), 1);
    EXPECT_FALSE(memo_->verticalScrollBar()->isVisible());
    EXPECT_FALSE(memo_->horizontalScrollBar()->isVisible());

    // Neither typing nor Backspace changes the text, so the memo is read-only.
    Type(memo_, QStringLiteral("typed"));
    QTest::keyClick(memo_, Qt::Key_Backspace);
    EXPECT_EQ(memo_->toPlainText(), QString::fromStdString(longLine));

    // The title bar closes the viewer as "Bezár" does, back to the sent list.
    viewer_->close();
    Settle();
    EXPECT_FALSE(viewer_->isVisible());
    // Closing the viewer hands the modal focus back to the sent list.
    EXPECT_EQ(QApplication::activeModalWidget(), window_);
}

TEST_F(SentListTest, EveryOpeningStartsAtTodayWithNothingLeftOver) {
    WriteText("sent20240315.txt", "today\r\n");
    WriteText("sent20240314.txt", "yesterday\r\n");
    const std::pair<const char*, std::function<void()>> closings[] = {
        {"Bezár", [this] { Click(close_); }},
        {"title bar", [this] { window_->close(); }},
    };
    for (const auto& [name, closeWindow] : closings) {
        Open();
        // Moves to the day before, so the reopening can prove it returns to today.
        UseCalendar(1, Qt::Key_Return);
        ASSERT_EQ(Items(), (QStringList{"yesterday", " "})) << name;
        closeWindow();
        Settle();
        EXPECT_FALSE(window_->isVisible()) << name;
        // Closing by either path empties the list and leaves no modal window.
        EXPECT_EQ(list_->model()->rowCount(), 0) << name;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << name;

        Open();
        EXPECT_EQ(picker_->date(), QDate(2024, 3, 15)) << name;
        EXPECT_EQ(Items(), (QStringList{"today", " "})) << name;
        closeWindow();
        Settle();
    }
    EXPECT_TRUE(boxes_.messages.isEmpty());
}

TEST_F(SentListTest, AReadFailureIsShownAndEndsTheHandler) {
    WriteText("sent20240315.txt", "today\r\n");
    // Reading a line of today's log fails once, during the load at opening.
    store::InjectFileFault({store::FileStep::ReadLine, store::FileErrorKind::IoError, "sent20240315.txt"});
    Open();
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(boxes_.errors.size(), 1);
    // The error is shown and the window still opens, with an empty list.
    EXPECT_TRUE(Items().isEmpty());

    // At a close-up the list is emptied first, and the failure is told instead of the missing log.
    UseCalendar(0, Qt::Key_Return);
    // Without a fault the same close-up loads today's log normally.
    ASSERT_EQ(Items(), (QStringList{"today", " "}));
    // Now opening the file fails, with access denied.
    store::InjectFileFault({store::FileStep::OpenForReading, store::FileErrorKind::AccessDenied, "sent20240315.txt"});
    PressEnterInPicker();
    EXPECT_EQ(boxes_.errors.size(), 2);
    // The list was emptied before the load failed, and no no-log message is added.
    EXPECT_TRUE(Items().isEmpty());
    EXPECT_TRUE(boxes_.messages.isEmpty());
}

TEST_F(SentListTest, BuiltAloneItHandsADoubleClickedLineToWhateverTheTestWired) {
    WriteText("sent20240315.txt", "9:05:07; Anna;123; Szia\r\n");
    // Built with no parent and not joined to each other: the test connects ItemOpened both to a
    // recorder and to the viewer.
    TForm3 sentList(nullptr);
    TForm4 viewer(nullptr);
    QStringList opened;
    QObject::connect(&sentList, &TForm3::ItemOpened, [&](const QString& item) { opened << item; });
    // Connected second, so Qt calls the recorder for each item before ShowItem.
    QObject::connect(&sentList, &TForm3::ItemOpened, &viewer, &TForm4::ShowItem);
    Use(&sentList, &viewer);
    sentList.ShowModal();
    Settle();
    ASSERT_EQ(Items(), (QStringList{"9:05:07; Anna;123; Szia", " "}));

    // The separator goes to the viewer too, which has nothing to show for it.
    DoubleClickRow(1);
    EXPECT_FALSE(viewer.isVisible());
    DoubleClickRow(0);
    ASSERT_TRUE(viewer.isVisible());
    EXPECT_EQ(memo_->toPlainText(), QStringLiteral("9:05:07; Anna;123; Szia"));
    // Both double-clicks emitted ItemOpened, the separator first.
    EXPECT_EQ(opened, (QStringList{" ", "9:05:07; Anna;123; Szia"}));
    Click(Find<QPushButton>(&viewer, "Button1"));
    EXPECT_FALSE(viewer.isVisible());
}

}  // namespace
}  // namespace vornik::ui
