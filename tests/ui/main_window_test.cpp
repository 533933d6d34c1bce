/*
 * Drives the main window through the fixture. Each test writes the settings, phonebook or group
 * files, starts the program, finds the controls by object name, then checks what is shown and what
 * lands on disk. The tests cover layout and tab order, reading and sorting the phonebook and group
 * index, and picking or completing recipients. They also cover the group-mode switch, each send
 * outcome with the outbox file it writes, the 160-character limit and the SMS count label.
 * Store-layer file faults reach the error paths, and a window built alone only emits requests for
 * the other windows.
 */
#include "ui/main_window.h"

#include "store/text_file.h"
#include "ui/fields.h"
#include "ui/list_combo_box.h"
#include "ui/folder_chooser.h"
#include "ui/groups_window.h"
#include "ui/outbox_window.h"
#include "ui/sent_list_window.h"
#include "ui/text_bridge.h"
#include "ui/ui_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>

namespace vornik::ui {
namespace {

// The exact box texts the send outcomes show. kEmpty and kGroupEmpty separate the single and group
// empty-field cases; kNotReady and kNotWritable are the two outbox failures.
const QString kSent = QStringLiteral("SMS bekerült az Outboxba");
const QString kGroupSent = QStringLiteral("Üzenetek bekerültek az Outboxba");
const QString kNotReady =
    QStringLiteral("Hiba! SMS kiszolgáló program nem működik, vagy az Outbox útvonal rossz, vagy nincs hálózat!");
const QString kEmpty = QStringLiteral("Telefonszám, vagy SMS szöveg üres!");
const QString kGroupEmpty = QStringLiteral("Címzett mező, vagy SMS szöveg üres!");
const QString kNotWritable = QStringLiteral("Az Outbox nem elérhető, vagy nincs írási jogosultsága!");

class MainWindowTest : public UiTest {
protected:
    void StartWithOutbox() {
        // Outbox "out\" and counter 0; the send tests below read their files from "out/".
        WriteBytes("sendcfg.txt", "out\\\r\n0\r\n");
        Start();
        Use(forms_.Form1);
    }

    // The window that the test drives: the program's, or one built alone.
    void Use(TForm1* window) {
        // Every later helper and check goes through these pointers, so Use must run again whenever
        // a new window is built, as the built-alone tests do.
        window_ = window;
        combo_ = Find<ListComboBox>(window_, "ComboBox1");
        phone_ = Find<QLineEdit>(window_, "Edit1");
        memo_ = Find<MessageEdit>(window_, "Memo1");
        groupBox_ = Find<QCheckBox>(window_, "CheckBox1");
        send_ = Find<QPushButton>(window_, "Button1");
    }

    QStringList ListEntries() const {
        QStringList entries;
        for (int i = 0; i < combo_->count(); ++i) entries << combo_->itemText(i);
        return entries;
    }

    void PickWithArrows(int downPresses) {
        combo_->setFocus();
        // From an empty field one Down picks the first entry; Settle runs once after all presses.
        for (int i = 0; i < downPresses; ++i) QTest::keyClick(combo_, Qt::Key_Down);
        Settle();
    }

    TForm1* window_ = nullptr;
    ListComboBox* combo_ = nullptr;
    QLineEdit* phone_ = nullptr;
    MessageEdit* memo_ = nullptr;
    QCheckBox* groupBox_ = nullptr;
    QPushButton* send_ = nullptr;
};

TEST_F(MainWindowTest, LooksAsTheUserKnowsIt) {
    StartWithOutbox();
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("VORNIK Sender"));
    EXPECT_EQ(window_->centralWidget()->size(), QSize(354, 219));
    EXPECT_EQ(QFontInfo(memo_->font()).family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(QFontInfo(memo_->font()).pixelSize(), 11);
    EXPECT_EQ(combo_->geometry(), QRect(8, 35, 193, 21));
    EXPECT_EQ(send_->text(), QStringLiteral("Küldés"));

    QStringList menus;
    for (QAction* action : window_->menuBar()->actions()) menus << action->text();
    EXPECT_EQ(menus, (QStringList{"Beállítás", "Címjegyzék", "Info"}));
    // The actions are checked by object name because the other tests trigger them by those names.
    for (const char* name : {"Outbox1", "Nevek1", "Csoportok1", "Info1"}) EXPECT_NE(window_->findChild<QAction*>(name), nullptr) << name;

    // The tab order runs recipient, phone, message, send, sent list, group box.
    QWidget* expected[] = {phone_, memo_, send_, Find<QPushButton>(window_, "Button2"), groupBox_, combo_};
    // The walk starts at the recipient box, so the last expected stop, the box itself, closes the
    // circle.
    QWidget* at = combo_;
    for (QWidget* next : expected) {
        at = at->nextInFocusChain();
        // Skips widgets that hand their focus to a proxy, take no Tab focus, or are the box's own
        // line edit; it stops on the expected widget or on coming back to the box, so the loop
        // always ends.
        while (at->focusProxy() != nullptr || !(at->focusPolicy() & Qt::TabFocus) || at == combo_->lineEdit()) {
            if (at == combo_ || at == next) break;
            at = at->nextInFocusChain();
        }
        EXPECT_EQ(at, next) << next->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, StandardButtonsSpeakHungarian) {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
    // Ampersand mnemonics are removed before comparing.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), QStringLiteral("Igen"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), QStringLiteral("Nem"));
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove('&'), QStringLiteral("OK"));
}

TEST_F(MainWindowTest, IsCentredOnTheDesktopWhenFirstShown) {
    StartWithOutbox();
    const QRect desktop = window_->screen()->availableGeometry();
    // The frame's centre may be at most 2 pixels, in Manhattan distance, from the centre of the
    // screen's available area.
    EXPECT_LE((window_->frameGeometry().center() - desktop.center()).manhattanLength(), 2);
}

TEST_F(MainWindowTest, StartsWithThePhonebookSortedOrEmptyWithoutOne) {
    StartWithOutbox();
    EXPECT_TRUE(ListEntries().isEmpty());
    EXPECT_FALSE(groupBox_->isChecked());
    StartOver();

    WriteText("phbook.txt", "Zoli;3\r\n  ádám;2 \r\nAdam;1\r\n");
    StartWithOutbox();
    // Lines are trimmed, so "  ádám;2 " shows as "ádám;2", and sorted so that it falls between
    // "Adam;1" and "Zoli;3" rather than after Z as plain code-point order would put it.
    EXPECT_EQ(ListEntries(), (QStringList{"Adam;1", "ádám;2", "Zoli;3"}));
    EXPECT_TRUE(boxes_.messages.isEmpty());
}

// The groups window is made only when first opened, but the start still reads the group index as its
// creation did: a missing index is made at start, and the window then shows the index as the start read it.
TEST_F(MainWindowTest, TheStartMakesAMissingGroupIndexAndTheGroupsWindowShowsTheIndexItRead) {
    StartWithOutbox();
    // With no index file, the start creates an empty grpnames.grp.
    EXPECT_EQ(ReadBytes("grpnames.grp"), "");
    EndProgram();

    WriteText("grpnames.grp", "Beta\r\nAlfa\r\n");
    StartWithOutbox();
    // The index is rewritten after the start but before the groups window is first looked up; the
    // window must still show the two names read at start, sorted, and no "Gamma".
    WriteText("grpnames.grp", "Gamma\r\n");
    auto* groups = Find<ListComboBox>(forms_.Form7(), "ComboBox1");
    QStringList shown;
    for (int i = 0; i < groups->count(); ++i) shown << groups->itemText(i);
    EXPECT_EQ(shown, (QStringList{"Alfa", "Beta"}));
}

// The program reads the phonebook on a thread while Qt starts; what the main window then shows, and the
// error box of a phonebook that cannot be read, are those of the window reading it itself.
TEST_F(MainWindowTest, APhonebookReadAheadStartsTheWindowAsReadingItThenWould) {
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"none", [] {}},
        {"sorted", [this] { WriteText("phbook.txt", "Zoli;3\r\n  ádám;2 \r\nAdam;1\r\n"); }},
        {"a folder", [] { std::filesystem::create_directory("phbook.txt"); }},
        {"failing on its third line",
         [this] {
             WriteText("phbook.txt", "c;3\r\nb;2\r\na;1\r\nd;4\r\n");
             // The fault hits the third line read from phbook.txt, after two lines have been read.
             store::InjectFileFault({store::FileStep::ReadLine, store::FileErrorKind::IoError, "phbook.txt", 3});
         }},
    };
    for (const Case& c : cases) {
        // Element 0 holds the run that reads the phonebook itself, element 1 the run with the
        // read-ahead, indexed by the bool.
        QStringList shown[2], errors[2];
        std::string outbox[2];
        for (const bool ahead : {false, true}) {
            StartOver();
            c.plant();
            // A settings file unlike the usual one checks that the read-ahead does not change
            // which outbox folder the window takes.
            WriteBytes("sendcfg.txt", "elsewhere\\\r\n5\r\n");
            if (ahead) PreloadPhonebook(forms_);
            Start();
            Use(forms_.Form1);
            shown[ahead] = ListEntries();
            errors[ahead] = boxes_.errors;
            outbox[ahead] = forms_.Settings.OutboxDir;
        }
        // Whatever each outcome is, it must match across the two runs; the test does not fix what
        // it is.
        EXPECT_EQ(shown[true], shown[false]) << c.name;
        EXPECT_EQ(errors[true], errors[false]) << c.name;
        EXPECT_EQ(outbox[true], outbox[false]) << c.name;
    }
}

TEST_F(MainWindowTest, PickingOrCompletingAContactFillsThePhoneField) {
    WriteText("phbook.txt", "Anna;06-1 2\r\nBéla;+36 30\r\nbéla2;99\r\nÖdön;7\r\n");
    StartWithOutbox();

    PickWithArrows(1);
    EXPECT_EQ(combo_->currentText(), QStringLiteral("Anna;06-1 2"));
    // The phone field gets the entry's number without its dash and space: "06-1 2" gives "0612".
    EXPECT_EQ(phone_->text(), QStringLiteral("0612"));

    // Typing completes to the first entry beginning with the text, letter case ignored, and picks it.
    combo_->ClearText();
    Type(combo_->lineEdit(), QStringLiteral("bé"));
    EXPECT_EQ(combo_->currentText(), QStringLiteral("Béla;+36 30"));
    // After "bé", the rest of "Béla;+36 30" is completed and left selected, so the next keys
    // overwrite it.
    EXPECT_EQ(combo_->lineEdit()->selectedText(), QStringLiteral("la;+36 30"));
    EXPECT_EQ(phone_->text(), QStringLiteral("+3630"));

    // Typing on replaces the completed part.
    Type(combo_->lineEdit(), QStringLiteral("la2"));
    // "la2" replaces the selected completion, the text then begins only "béla2;99", and that entry
    // is picked with its own letter case.
    EXPECT_EQ(combo_->currentText(), QStringLiteral("béla2;99"));
    EXPECT_EQ(phone_->text(), QStringLiteral("99"));

    // A text that begins no entry completes and picks nothing.
    phone_->setText(QStringLiteral("555"));
    combo_->ClearText();
    Type(combo_->lineEdit(), QStringLiteral("xy"));
    EXPECT_EQ(combo_->currentText(), QStringLiteral("xy"));
    EXPECT_EQ(phone_->text(), QStringLiteral("555"));
}

TEST_F(MainWindowTest, TheModeSwitchReloadsTheListAndClearsTheRecipient) {
    WriteText("phbook.txt", "Anna;1\r\n");
    WriteText("grpnames.grp", "Team\r\nAlfa\r\n");
    StartWithOutbox();
    PickWithArrows(1);
    memo_->setPlainText(QStringLiteral("keep me"));

    Click(groupBox_);
    EXPECT_TRUE(groupBox_->isChecked());
    // Group names come from the index, sorted: "Team" and "Alfa" show as "Alfa", "Team".
    EXPECT_EQ(ListEntries(), (QStringList{"Alfa", "Team"}));
    EXPECT_EQ(combo_->currentText(), QString());
    EXPECT_EQ(phone_->text(), QString());
    // The message text is kept over the switch.
    EXPECT_EQ(memo_->toPlainText(), QStringLiteral("keep me"));

    // In group mode a pick leaves the phone field alone.
    phone_->setText(QStringLiteral("123"));
    PickWithArrows(1);
    EXPECT_EQ(phone_->text(), QStringLiteral("123"));

    // The phonebook is read again when group mode ends.
    WriteText("phbook.txt", "Anna;1\r\nBéla;2\r\n");
    Click(groupBox_);
    EXPECT_EQ(ListEntries(), (QStringList{"Anna;1", "Béla;2"}));
    EXPECT_EQ(phone_->text(), QString());

    // Without an index, group mode offers nothing and creates nothing.
    std::filesystem::remove("grpnames.grp");
    Click(groupBox_);
    EXPECT_TRUE(ListEntries().isEmpty());
    // Switching on with grpnames.grp removed gives an empty list and must not create the file,
    // unlike the start.
    EXPECT_FALSE(Exists("grpnames.grp"));
}

TEST_F(MainWindowTest, EachSendOutcomeShowsItsMessageAndOnlySentClearsTheFields) {
    WriteText("phbook.txt", "Anna;06-1 2\r\n");
    StartWithOutbox();

    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString phone;
        QString message;
        QString expected;
    };
    const Case cases[] = {
        {"empty message", [] {}, "123", "", kEmpty},
        {"empty phone", [] {}, "", "text", kEmpty},
        {"server in error", [this] { WriteBytes("out/errorlog.$$$", ""); }, "123", "text", kNotReady},
        {"not writable", [] { store::InjectFileFault({store::FileStep::CreateTemporary, store::FileErrorKind::AccessDenied, {}}); },
         "123", "text", kNotWritable},
    };
    // Each case starts from the picked contact and sets its own fields. After the click it must
    // show only its own message and leave all three fields unchanged. The error file and injected
    // fault are then removed so the next case starts clean.
    for (const auto& c : cases) {
        boxes_.messages.clear();
        c.prepare();
        PickWithArrows(1);
        phone_->setText(c.phone);
        memo_->setPlainText(c.message);
        Click(send_);
        EXPECT_EQ(boxes_.messages, QStringList{c.expected}) << c.name;
        EXPECT_EQ(combo_->currentText(), QStringLiteral("Anna;06-1 2")) << c.name;
        EXPECT_EQ(phone_->text(), c.phone) << c.name;
        EXPECT_EQ(memo_->toPlainText(), c.message) << c.name;
        std::filesystem::remove("out/errorlog.$$$");
        store::ClearFileFaults();
    }
    // Failed sends leave no temporary file anywhere.
    for (const char* dir : {".", "out"}) {
        // Looks for leftover .tmp files both in the working folder and in the outbox after the
        // failed sends.
        for (const auto& name : DirectoryNames(dir)) EXPECT_FALSE(name.ends_with(".tmp")) << name;
    }

    boxes_.messages.clear();
    phone_->setText(QStringLiteral("555-1"));
    memo_->setPlainText(QStringLiteral("Szia,\nholnap!"));
    Click(send_);
    EXPECT_EQ(boxes_.messages, QStringList{kSent});
    // The outbox file is named from the station name and counter 1 of the first send. The phone
    // keeps only digits ("555-1" gives "5551"), and each line ends in CR LF.
    EXPECT_EQ(ReadText("out/" + forms_.Settings.StationName + "1.txt"), "5551\r\nSzia,\r\nholnap!\r\n");
    EXPECT_EQ(combo_->currentText(), QString());
    EXPECT_EQ(phone_->text(), QString());
    EXPECT_EQ(memo_->toPlainText(), QString());
    EXPECT_FALSE(groupBox_->isChecked());
    // A successful send leaves the phonebook list as loaded and group mode off.
    EXPECT_EQ(ListEntries(), QStringList{"Anna;06-1 2"});
}

TEST_F(MainWindowTest, SendsToAGroupTypedOrPicked) {
    WriteText("grpnames.grp", "");
    WriteText("Csoport1.grp", "Anna;1\r\nBéla;2\r\n");
    WriteText("Ures.grp", "");
    StartWithOutbox();
    Click(groupBox_);

    Type(combo_->lineEdit(), QStringLiteral("Csoport 1"));
    memo_->setPlainText(QStringLiteral("Hi"));
    Click(send_);
    EXPECT_EQ(boxes_.messages, QStringList{kGroupSent});
    // Typing "Csoport 1" with a space reaches Csoport1.grp's two members, which raise
    // MessageCounter from 0 to 2.
    EXPECT_EQ(forms_.Settings.MessageCounter, 2);
    EXPECT_EQ(combo_->currentText(), QString());
    EXPECT_TRUE(groupBox_->isChecked());

    // A group without members is still "sent"; a missing group shows nothing at all.
    const std::pair<QString, QStringList> cases[] = {
        {QStringLiteral("Ures"), {kGroupSent}},
        {QStringLiteral("Nincs"), {}},
        {QString(), {kGroupEmpty}},
    };
    for (const auto& [group, messages] : cases) {
        boxes_.messages.clear();
        combo_->setEditText(group);
        memo_->setPlainText(QStringLiteral("Hi"));
        Click(send_);
        EXPECT_EQ(boxes_.messages, messages) << group.toStdString();
    }
    // None of the later cases raises the counter, so it stays at 2.
    EXPECT_EQ(forms_.Settings.MessageCounter, 2);
}

TEST_F(MainWindowTest, AFileErrorDuringASendIsShownAndTheFieldsStay) {
    StartWithOutbox();
    store::InjectFileFault({store::FileStep::Write, store::FileErrorKind::DiskFull, {}});
    phone_->setText(QStringLiteral("1"));
    memo_->setPlainText(QStringLiteral("t"));
    Click(send_);
    EXPECT_TRUE(boxes_.messages.isEmpty());
    ASSERT_EQ(boxes_.errors.size(), 1);
    // The error text is checked only for ending with a full stop, not for its wording.
    EXPECT_TRUE(boxes_.errors[0].endsWith('.'));
    EXPECT_EQ(phone_->text(), QStringLiteral("1"));
    EXPECT_EQ(memo_->toPlainText(), QStringLiteral("t"));
}

TEST_F(MainWindowTest, AnInvalidStoredCounterIsShownAtStartAndSendsStillGoToTheStoredOutbox) {
    // The counter line "12a" is not a number, and the start reports it with a text naming
    // sendcfg.txt.
    WriteBytes("sendcfg.txt", "out\\\r\n12a\r\n");
    Start();
    ASSERT_EQ(boxes_.errors.size(), 1);
    EXPECT_TRUE(boxes_.errors[0].contains(QStringLiteral("sendcfg.txt"))) << boxes_.errors[0].toStdString();
    Find<QLineEdit>(forms_.Form1, "Edit1")->setText(QStringLiteral("1"));
    Find<MessageEdit>(forms_.Form1, "Memo1")->setPlainText(QStringLiteral("t"));
    Click(Find<QPushButton>(forms_.Form1, "Button1"));
    EXPECT_EQ(boxes_.messages, QStringList{kSent});
    EXPECT_EQ(ReadText("out/" + forms_.Settings.StationName + "1.txt"), "1\r\nt\r\n");
    // The send took number 1, and the settings file now holds the same outbox and counter 1.
    EXPECT_EQ(ReadText("sendcfg.txt"), "out\\\r\n1\r\n");
}

TEST_F(MainWindowTest, TheMessageHoldsAtMost160CharactersALineBreakCountingTwo) {
    StartWithOutbox();
    Type(memo_, QString(79, 'a'));
    QTest::keyClick(memo_, Qt::Key_Return);
    Type(memo_, QString(80, 'b'));
    // 79 'a', a line break counted as 2, then 79 'b' make 79 + 2 + 79 = 160, so the 80th 'b' and
    // the last Return are refused.
    EXPECT_EQ(memo_->toPlainText(), QString(79, 'a') + '\n' + QString(79, 'b'));
    QTest::keyClick(memo_, Qt::Key_Return);
    EXPECT_EQ(StoredLength(memo_->toPlainText()), 160);

    // Pasting takes plain text, cut to what fits; a character the code page cannot hold shows as "?".
    memo_->clear();
    Type(memo_, QString(155, 'x'));
    QGuiApplication::clipboard()->setText(QStringLiteral("中\r\nyyyyy"));
    memo_->paste();
    // 155 'x' leave room for 5. The pasted "中\r\nyyyyy" becomes "?" (1), a line break (2) and "yy"
    // (2), which fills 160 exactly.
    EXPECT_EQ(memo_->toPlainText(), QString(155, 'x') + QStringLiteral("?\nyy"));

    // Tab moves the focus on instead of entering the text.
    memo_->setFocus();
    QTest::keyClick(memo_, Qt::Key_Tab);
    EXPECT_FALSE(memo_->hasFocus());
    EXPECT_FALSE(memo_->toPlainText().contains('\t'));
}

TEST_F(MainWindowTest, TheSmsCountFollowsTypingPastingAndThePickedGroup) {
    WriteBytes("grpnames.grp", "Iroda\r\n");
    WriteBytes("Iroda.grp", "a;1\r\nb;2\r\nc;3\r\n");
    StartWithOutbox();
    QLabel* label = Find<QLabel>(window_, "SmsCount");
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    // The label reads length/160 and the SMS count; an empty message counts 0 SMS.
    EXPECT_EQ(label->text(), QStringLiteral("0/160 · 0 SMS"));

    Type(memo_, QStringLiteral("Szia"));
    EXPECT_EQ(label->text(), QStringLiteral("4/160 · 1 SMS"));
    QTest::keyClick(memo_, Qt::Key_Return);
    // A Return adds 2, as in the length limit: 4 + 2 = 6.
    EXPECT_EQ(label->text(), QStringLiteral("6/160 · 1 SMS"));
    Type(memo_, QStringLiteral("€"));
    // The euro sign counts 2 here: 6 + 2 = 8.
    EXPECT_EQ(label->text(), QStringLiteral("8/160 · 1 SMS"));
    EXPECT_TRUE(label->toolTip().isEmpty());
    Type(memo_, QStringLiteral("őá"));
    // With "őá" typed, the label switches to Unicode: "Szia" 4, the line break 2, "€" 1 and "őá" 2
    // give 9. The tooltip lists the characters that caused it.
    EXPECT_EQ(label->text(), QStringLiteral("9 karakter · Unicode · 1 SMS"));
    EXPECT_TRUE(label->toolTip().contains(QStringLiteral("ő, á"))) << label->toolTip().toStdString();

    memo_->clear();
    QGuiApplication::clipboard()->setText(QString(100, 'x') + QStringLiteral("\n") + QString(100, 'y'));
    memo_->paste();
    // The paste is cut to fit: 100 'x', the line break as 2 and 58 'y' make 160.
    EXPECT_EQ(label->text(), QStringLiteral("160/160 · 1 SMS"));

    // In group mode, a picked group adds what the whole send costs.
    Click(groupBox_);
    PickWithArrows(1);
    // Iroda has three members, so the group line gives 3 × 1 = 3 SMS.
    EXPECT_EQ(label->text(), QStringLiteral("160/160 · 1 SMS\nCsoport: 3 × 1 = 3 SMS"));
    memo_->setPlainText(QString(100, 'x') + QStringLiteral("á"));
    // 101 Unicode characters take 2 SMS, so the group costs 3 × 2 = 6.
    EXPECT_EQ(label->text(), QStringLiteral("101 karakter · Unicode · 2 SMS\nCsoport: 3 × 2 = 6 SMS"));
    // Typing in the recipient field makes it no group yet.
    Type(combo_->lineEdit(), QStringLiteral("x"));
    // The typed text no longer names the picked group, so the group line disappears.
    EXPECT_EQ(label->text(), QStringLiteral("101 karakter · Unicode · 2 SMS"));
}

TEST_F(MainWindowTest, ReplacingAccentsIsOneEditFromTheFieldsContextMenu) {
    StartWithOutbox();
    Type(memo_, QStringLiteral("Árvíztűrő tükörfúrógép"));
    const QPoint at(5, 5);
    QContextMenuEvent opened(QContextMenuEvent::Mouse, at, memo_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(memo_->viewport(), &opened);
    QAction* replace = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Searches the visible top-level menus for the action by object name and closes the menu
        // once it is found.
        if (auto* menu = qobject_cast<QMenu*>(window); menu && menu->isVisible()) {
            replace = menu->findChild<QAction*>(QStringLiteral("ReplaceAccents"));
            if (replace) menu->close();
        }
    }
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->text(), QStringLiteral("Ékezetek cseréje"));
    replace->trigger();
    // Á, í, ú and ó lose their accents, ű and ő become ü and ö, and é, ü and ö stay.
    EXPECT_EQ(memo_->toPlainText(), QStringLiteral("Arviztürö tükörfurogép"));
    // The count follows the replaced text: 22 characters outside Unicode mode.
    EXPECT_EQ(Find<QLabel>(window_, "SmsCount")->text(), QStringLiteral("22/160 · 1 SMS"));
    memo_->undo();
    // One undo restores the whole text, so the replacement is a single edit step.
    EXPECT_EQ(memo_->toPlainText(), QStringLiteral("Árvíztűrő tükörfúrógép"));
}

TEST_F(MainWindowTest, FieldsShowUnholdableCharactersAsQuestionMarks) {
    StartWithOutbox();
    Type(phone_, QStringLiteral("12中3"));
    // The character is replaced as it is typed, in the phone field and the recipient field alike.
    EXPECT_EQ(phone_->text(), QStringLiteral("12?3"));
    Type(combo_->lineEdit(), QStringLiteral("Ő中"));
    EXPECT_EQ(combo_->currentText(), QStringLiteral("Ő?"));
}

TEST_F(MainWindowTest, EndsCleanlyWithTheFocusInTheRecipientField) {
    // A list large enough that its memory goes back to the system when it is freed, so that a late read of
    // it cannot pass unnoticed.
    std::string phonebook;
    for (int i = 0; i < 20000; ++i) phonebook += "Name " + std::to_string(i) + ";" + std::to_string(i) + "\r\n";
    WriteText("phbook.txt", phonebook);
    StartWithOutbox();
    QApplication::setActiveWindow(window_);
    // The test ends with a completion against the large list just made and the focus still in the
    // recipient field.
    Type(combo_->lineEdit(), QStringLiteral("name 19"));
    ASSERT_TRUE(combo_->lineEdit()->hasFocus());
    EndProgram();
}

TEST_F(MainWindowTest, EnterPressesTheFocusedButton) {
    StartWithOutbox();
    QApplication::setActiveWindow(window_);
    send_->setFocus();
    QTest::keyClick(send_, Qt::Key_Return);
    Settle();
    // Enter on the focused send button sends the empty fields, which shows kEmpty.
    EXPECT_EQ(boxes_.messages, QStringList{kEmpty});
}

TEST_F(MainWindowTest, LeavingTheRecipientFieldPicksNothing) {
    WriteText("phbook.txt", "Bela;063\r\nBela;0630\r\n");
    StartWithOutbox();
    QApplication::setActiveWindow(window_);
    // Two Downs pick the second entry, "Bela;0630".
    PickWithArrows(2);
    ASSERT_EQ(combo_->currentText(), QStringLiteral("Bela;0630"));
    phone_->setText(QStringLiteral("0699"));
    // The text now equals another entry, and the focus moves on: the number typed by hand stays.
    combo_->setFocus();
    combo_->lineEdit()->end(false);
    // Backspace removes the last "0", leaving "Bela;063", which equals the first entry; Tab then
    // leaves the field without that entry's number replacing "0699".
    QTest::keyClick(combo_->lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(combo_->lineEdit(), Qt::Key_Tab);
    Settle();
    EXPECT_EQ(combo_->currentText(), QStringLiteral("Bela;063"));
    EXPECT_EQ(phone_->text(), QStringLiteral("0699"));
}

TEST_F(MainWindowTest, TabLeavesTheSentListsDatePickerAtOnce) {
    StartWithOutbox();
    Click(Find<QPushButton>(window_, "Button2"));
    QWidget* sentList = forms_.Form3();
    QApplication::setActiveWindow(sentList);
    auto* picker = Find<QWidget>(sentList, "DateTimePicker1");
    picker->setFocus();
    // The key goes to whichever widget holds the focus, possibly a child of the picker; a single
    // Tab must reach Button1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(sentList, "Button1"));
}

TEST_F(MainWindowTest, AReadFailureInTheModeSwitchLeavesTheLinesReadBeforeIt) {
    WriteText("grpnames.grp", "Zeta\r\nAlfa\r\nBeta\r\n");
    StartWithOutbox();
    phone_->setText(QStringLiteral("123"));
    store::InjectFileFault({store::FileStep::ReadLine, store::FileErrorKind::IoError, "grpnames.grp", 3});
    Click(groupBox_);
    EXPECT_EQ(boxes_.errors.size(), 1);
    // Only "Zeta" and "Alfa" were read before the third line failed, and they show sorted.
    EXPECT_EQ(ListEntries(), (QStringList{"Alfa", "Zeta"}));
    // The switch clears the phone field even though the read failed.
    EXPECT_EQ(phone_->text(), QString());
}

TEST_F(MainWindowTest, ClosingTheFolderChooserGoesBackToTheOutboxWindow) {
    StartWithOutbox();
    // Calls the outbox command directly instead of triggering its menu action.
    window_->Outbox1Click();
    QWidget* outbox = forms_.Form2;
    QApplication::setActiveWindow(outbox);
    Click(Find<QPushButton>(outbox, "Button3"));
    QWidget* chooser = forms_.Form5();
    ASSERT_TRUE(chooser->isVisible());
    QApplication::setActiveWindow(chooser);
    Click(Find<QPushButton>(chooser, "Button1"));
    Settle();
    EXPECT_FALSE(chooser->isVisible());
    // The outbox window, not the main window, becomes active again.
    EXPECT_EQ(QApplication::activeWindow(), outbox);
}

TEST_F(MainWindowTest, ProgramChangesToTheGroupBoxRaiseNoClick) {
    WriteText("phbook.txt", "Anna;1\r\n");
    StartWithOutbox();
    groupBox_->setChecked(true);
    Settle();
    // setChecked raises no click, so the list stays the phonebook.
    EXPECT_EQ(ListEntries(), QStringList{"Anna;1"});
}

TEST_F(MainWindowTest, BuiltAloneItsCommandsOnlyAskForTheOtherWindows) {
    dispatch::DispatchSettings settings;
    // The window gets its own empty settings and is built outside the program, so no other windows
    // are there to open.
    TForm1 main(settings);
    main.FormCreate();
    main.show();
    Settle();
    QStringList asked;
    const std::pair<const char*, void (TForm1::*)()> requests[] = {
        {"sent list", &TForm1::SentListRequested}, {"outbox", &TForm1::OutboxRequested},
        {"phonebook", &TForm1::PhonebookRequested}, {"groups", &TForm1::GroupsRequested},
        {"info", &TForm1::InfoRequested},
    };
    for (const auto& [what, request] : requests) {
        // Each request signal appends its own name, so one command must produce exactly one name.
        QObject::connect(&main, request, [&asked, what = what] { asked << QString::fromLatin1(what); });
    }
    const std::pair<const char*, const char*> commands[] = {
        {"Button2", "sent list"}, {"Outbox1", "outbox"}, {"Nevek1", "phonebook"},
        {"Csoportok1", "groups"}, {"Info1", "info"},
    };
    for (const auto& [control, what] : commands) {
        asked.clear();
        // Commands that have a menu action are triggered; Button2 has none and is clicked.
        if (auto* action = main.findChild<QAction*>(QString::fromLatin1(control))) {
            action->trigger();
        } else {
            Click(Find<QPushButton>(&main, control));
        }
        Settle();
        EXPECT_EQ(asked, QStringList{QString::fromLatin1(what)}) << control;
    }
}

TEST_F(MainWindowTest, AClosingListWindowReplacesTheRecipientListOnlyWhenItKeepsTheListShown) {
    WriteText("phbook.txt", "Anna;1\r\n");
    WriteText("grpnames.grp", "Csop\r\n");
    struct Case {
        bool groupMode;
        RecipientSource closed;
        QStringList shown;
    };
    // The closing list window hands over a new list, which the box takes only when its source
    // matches the current mode: phonebook in contact mode, groups in group mode.
    const Case cases[] = {
        {false, RecipientSource::Phonebook, {"Neu;9"}},
        {false, RecipientSource::Groups, {"Anna;1"}},
        {true, RecipientSource::Phonebook, {"Csop"}},
        {true, RecipientSource::Groups, {"Neu;9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "group mode " << c.groupMode << ", groups closed "
                                        << (c.closed == RecipientSource::Groups));
        dispatch::DispatchSettings settings;
        TForm1 main(settings);
        main.FormCreate();
        main.show();
        Use(&main);
        // Clicking the group box loads the index written above, so the group cases start from
        // "Csop".
        if (c.groupMode) Click(groupBox_);
        main.RecipientSourceClosed(c.closed, store::SortedList({"Neu;9"}));
        EXPECT_EQ(ListEntries(), c.shown);
    }
}

}  // namespace
}  // namespace vornik::ui
