/*
 * Drives the phonebook window (TForm6) as a user would, through widgets found by their object
 * names. The fixture opens it from the main window's "Nevek1" menu action, types into the name and
 * phone fields, clicks the three buttons and reads the list's model back as strings. The tests pin
 * down the tab order, how typed names and numbers are cleaned or refused, and when phbook.txt is
 * rewritten. They also check that a delete asks first and then strips the contact from every group
 * file, what injected file faults do, and what the main window receives on close. Use must run
 * before any helper that touches the widget pointers, and Open asserts on the window Use picked.
 */
#include "ui/phonebook_window.h"

#include "store/text_file.h"
#include "ui/list_box.h"
#include "ui/list_combo_box.h"
#include "ui/main_window.h"
#include "ui/ui_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace vornik::ui {
namespace {

// The question the delete button asks; boxes_.questions records each one asked, so tests compare
// against it.
const QString kConfirm = QStringLiteral("Valóban törölni szeretné?");

// Reads column 0 of every row as text, in model order; it serves both the phonebook list and the
// main window's combo box.
QStringList Entries(const QAbstractItemModel* model) {
    QStringList entries;
    for (int row = 0; row < model->rowCount(); ++row) entries << model->index(row, 0).data().toString();
    return entries;
}

class PhonebookWindowTest : public UiTest {
protected:
    void StartWithOutbox() {
        // Written as raw bytes before Start, so the program finds its send configuration when it
        // starts.
        WriteBytes("sendcfg.txt", "out\\\r\n0\r\n");
        Start();
    }

    // Starts the program and opens the phonebook window from the main window's menu.
    void StartAndOpen() {
        StartWithOutbox();
        // Use comes first because Open checks the visibility of window_.
        Use(forms_.Form6);
        Open();
    }

    // The window that the test drives: the program's, or one built alone.
    void Use(TForm6* window) {
        window_ = window;
        list_ = Find<ListBox>(window_, "ListBox1");
        name_ = Find<QLineEdit>(window_, "Edit1");
        phone_ = Find<QLineEdit>(window_, "Edit2");
        add_ = Find<QPushButton>(window_, "Button1");
        delete_ = Find<QPushButton>(window_, "Button2");
        close_ = Find<QPushButton>(window_, "Button3");
    }

    void Open() {
        Find<QAction>(forms_.Form1, "Nevek1")->trigger();
        // Settle lets the queued events run, so the window is shown before the assertion.
        Settle();
        ASSERT_TRUE(window_->isVisible());
    }

    void Add(const QString& name, const QString& phone) {
        // The fields are cleared first because a refused add leaves its texts in them.
        name_->clear();
        phone_->clear();
        Type(name_, name);
        Type(phone_, phone);
        Click(add_);
    }

    // Clicks the entry, as the user picks it.
    void Pick(const QString& entry) {
        // indexOf takes the first equal entry, so with twins the upper one is picked; an absent
        // entry gives -1 and fails the assertion below.
        const int row = static_cast<int>(Entries(list_->model()).indexOf(entry));
        ASSERT_GE(row, 0) << entry.toStdString();
        const QModelIndex index = list_->model()->index(row, 0);
        // scrollTo brings the row on screen before the click aims at the centre of its visual
        // rectangle.
        list_->scrollTo(index);
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, list_->visualRect(index).center());
        Settle();
        // Checks that the click really selected the row the test meant.
        ASSERT_EQ(list_->SelectedRow(), row);
    }

    // The main window's combo box, which gets the contacts when the phonebook closes outside group
    // mode and keeps the group names in group mode.
    QStringList MainList() const { return Entries(forms_.Form1->findChild<ListComboBox*>("ComboBox1")->model()); }

    // All null until Use fills them.
    TForm6* window_ = nullptr;
    ListBox* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* close_ = nullptr;
};

TEST_F(PhonebookWindowTest, TabRunsFromTheListThroughTheFieldsToTheButtons) {
    StartAndOpen();
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Névjegyzék"));
    EXPECT_EQ(Find<QLabel>(window_, "Label1")->text(), QStringLiteral("Új név:"));
    EXPECT_EQ(Find<QLabel>(window_, "Label2")->text(), QStringLiteral("Telefonszám:"));
    EXPECT_EQ((QStringList{add_->text(), delete_->text(), close_->text()}),
              (QStringList{"Hozzáad", "Töröl", "Bezár"}));
    // The focus starts on the list.
    EXPECT_TRUE(list_->hasFocus());

    // Expected stops in Tab order; the last one shows Tab wrapping from "Bezár" back to the list.
    QWidget* const order[] = {name_, phone_, add_, delete_, close_, list_};
    for (QWidget* next : order) {
        // Each Tab goes to whichever widget holds the focus now, as a keyboard delivers it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(PhonebookWindowTest, AddingCleansTheTypedTextsOrRefusesThemKeepingTheFields) {
    WriteText("phbook.txt", "Zoli;3\r\n");
    StartAndOpen();
    struct Case {
        QString name;
        QString phone;
        QString added;  // empty: refused
    };
    // Traced rows: "  Kiss  Anna  " loses only its outer blanks, and " 06-30 123-45 " loses blanks
    // and dashes to "063012345" while a "+" stays. A name of blanks, or a phone left empty after
    // cleaning, is refused. A ";" inside the name stays, and an exact twin of "Zoli;3" is still
    // added.
    const Case cases[] = {
        {"  Kiss  Anna  ", " 06-30 123-45 ", "Kiss  Anna;063012345"},
        {"Ádám", "+36 1", "Ádám;+361"},
        {"   ", "123", ""},
        {"Béla", " - -- ", ""},
        {"", "", ""},
        {"a;b", "9", "a;b;9"},
        {"Zoli", "3", "Zoli;3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + "|" + c.phone.toStdString());
        const QStringList before = Entries(list_->model());
        Add(c.name, c.phone);
        const bool added = !c.added.isEmpty();
        // An accepted add empties both fields; a refused one keeps them exactly as typed.
        EXPECT_EQ(name_->text(), added ? QString() : c.name);
        EXPECT_EQ(phone_->text(), added ? QString() : c.phone);
        EXPECT_EQ(Entries(list_->model()).size(), before.size() + (added ? 1 : 0));
        if (added) {
            EXPECT_TRUE(Entries(list_->model()).contains(c.added));
        }
    }
    // Refusals happen without any message box.
    EXPECT_TRUE(boxes_.messages.isEmpty());
    // Sorted in the program's one order, an equal entry beside its twin.
    EXPECT_EQ(Entries(list_->model()),
              (QStringList{"a;b;9", "Ádám;+361", "Kiss  Anna;063012345", "Zoli;3", "Zoli;3"}));

    // Closing after a change writes the list in its shown order, one CRLF-ended line per entry.
    Click(close_);
    EXPECT_EQ(ReadText("phbook.txt"), "a;b;9\r\nÁdám;+361\r\nKiss  Anna;063012345\r\nZoli;3\r\nZoli;3\r\n");
}

TEST_F(PhonebookWindowTest, AnAddKeepsTheEntryPickedBeforeSoThatDeleteStillRemovesIt) {
    WriteText("phbook.txt", "Béla;2\r\nCili;3\r\n");
    StartAndOpen();
    // Worked order: Béla is row 0 and Cili row 1, and adding Anna moves them to rows 1 and 2. The
    // selection must follow Béla to row 1, or the delete would take Anna at row 0.
    Pick(QStringLiteral("Béla;2"));
    Add(QStringLiteral("Anna"), QStringLiteral("1"));
    boxes_.answers = {true};
    Click(delete_);
    EXPECT_EQ(Entries(list_->model()), (QStringList{"Anna;1", "Cili;3"}));
}

TEST_F(PhonebookWindowTest, ThePhonebookFileIsWrittenOnlyAfterAShowingThatChangedTheList) {
    WriteText("phbook.txt", "Zoli;3\r\n\r\nAnna;1\r\n");
    StartAndOpen();
    // Raw bytes, so line ends and the unsorted order must stay exactly as they were.
    const std::string original = ReadBytes("phbook.txt");

    // Nothing done, or an add refused: the file keeps its bytes, unsorted as they are.
    Click(close_);
    EXPECT_EQ(ReadBytes("phbook.txt"), original);
    Open();
    // A name of blanks is refused, so this showing counts as unchanged.
    Add(QStringLiteral("  "), QStringLiteral("1"));
    window_->close();
    EXPECT_EQ(ReadBytes("phbook.txt"), original);

    // An add writes the whole list, sorted, the empty line as an empty entry.
    Open();
    Add(QStringLiteral("Béla"), QStringLiteral("2"));
    Click(close_);
    // The empty line comes back as an empty entry, sorted before every name.
    EXPECT_EQ(ReadText("phbook.txt"), "\r\nAnna;1\r\nBéla;2\r\nZoli;3\r\n");

    // The next showing starts unchanged again; what another program wrote meanwhile stays until a change.
    WriteText("phbook.txt", "Other;9\r\n");
    Open();
    Click(close_);
    EXPECT_EQ(ReadText("phbook.txt"), "Other;9\r\n");
    // The window keeps its own earlier list and does not read the changed file when shown again.
    EXPECT_EQ(Entries(list_->model()), (QStringList{"", "Anna;1", "Béla;2", "Zoli;3"}));
}

TEST_F(PhonebookWindowTest, TypedTextsWaitInTheFieldsForTheNextShowing) {
    StartAndOpen();
    Type(name_, QStringLiteral("Félig"));
    Type(phone_, QStringLiteral("12中"));
    // The last typed character arrives in the phone field as "?", and that text is what waits for
    // the next showing.
    EXPECT_EQ(phone_->text(), QStringLiteral("12?"));
    Click(close_);
    Open();
    EXPECT_EQ(name_->text(), QStringLiteral("Félig"));
    EXPECT_EQ(phone_->text(), QStringLiteral("12?"));
}

TEST_F(PhonebookWindowTest, DeleteAsksFirstAndOnYesTakesTheContactOutOfEveryGroup) {
    WriteText("phbook.txt", "Anna;1\r\nBéla;2\r\nBéla;2\r\n");
    // "Nincs" is listed with no .grp file of its own; the delete still ends with no error shown.
    WriteText("grpnames.grp", "G1\r\nG2\r\nNincs\r\n");
    // Member lines: two exact "Béla;2", one with a trailing blank, one with a small "b", and Anna.
    WriteText("G1.grp", "Béla;2\r\nAnna;1\r\nBéla;2 \r\nBéla;2\r\nbéla;2\r\n");
    WriteText("G2.grp", "Anna;1\r\n");
    StartAndOpen();

    // Nothing picked: no question, nothing changes.
    Click(delete_);
    EXPECT_TRUE(boxes_.questions.isEmpty());

    Pick(QStringLiteral("Béla;2"));
    // Answering no leaves the list and the group file untouched.
    boxes_.answers = {false};
    Click(delete_);
    EXPECT_EQ(boxes_.questions, QStringList{kConfirm});
    EXPECT_EQ(Entries(list_->model()), (QStringList{"Anna;1", "Béla;2", "Béla;2"}));
    EXPECT_EQ(ReadText("G1.grp"), "Béla;2\r\nAnna;1\r\nBéla;2 \r\nBéla;2\r\nbéla;2\r\n");

    boxes_.answers = {true};
    Click(delete_);
    EXPECT_EQ(boxes_.questions.size(), 2);
    // One of two equal contacts goes; every equal member line goes, a line differing by a blank or a letter's
    // case stays.
    EXPECT_EQ(Entries(list_->model()), (QStringList{"Anna;1", "Béla;2"}));
    // After the delete no row stays selected.
    EXPECT_EQ(list_->SelectedRow(), -1);
    EXPECT_EQ(ReadText("G1.grp"), "Anna;1\r\nBéla;2 \r\nbéla;2\r\n");
    EXPECT_EQ(ReadText("G2.grp"), "Anna;1\r\n");
    // No G1.$$$ file may remain once the group file is rewritten.
    EXPECT_FALSE(Exists("G1.$$$"));
    EXPECT_TRUE(boxes_.errors.isEmpty());

    Click(close_);
    // Only one of the twins is saved.
    EXPECT_EQ(ReadText("phbook.txt"), "Anna;1\r\nBéla;2\r\n");
}

TEST_F(PhonebookWindowTest, AFileErrorInTheGroupsStillLeavesTheContactDeletedAndSaved) {
    WriteText("phbook.txt", "Anna;1\r\n");
    WriteText("grpnames.grp", "G1\r\n");
    WriteText("G1.grp", "Anna;1\r\n");
    StartAndOpen();
    // Opening G1.grp for reading now fails with access denied.
    store::InjectFileFault({store::FileStep::OpenForReading, store::FileErrorKind::AccessDenied, "G1.grp"});
    Pick(QStringLiteral("Anna;1"));
    boxes_.answers = {true};
    Click(delete_);
    // One error is shown, yet the contact leaves the list while the group file keeps its line.
    EXPECT_EQ(boxes_.errors.size(), 1);
    EXPECT_TRUE(Entries(list_->model()).isEmpty());
    EXPECT_EQ(ReadText("G1.grp"), "Anna;1\r\n");
    Click(close_);
    // An empty list writes an empty file, without even a line end.
    EXPECT_EQ(ReadText("phbook.txt"), "");
}

TEST_F(PhonebookWindowTest, ClosingHandsTheContactsToTheMainWindowOutsideGroupModeOnly) {
    struct Case {
        bool groupMode;
        bool byTitleBar;
        QStringList mainList;
    };
    const Case cases[] = {
        {false, false, {"Anna;1", "Béla;2"}},
        {false, true, {"Anna;1", "Béla;2"}},
        {true, false, {"Csop"}},
        {true, true, {"Csop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "group mode " << c.groupMode << ", title bar " << c.byTitleBar);
        WriteText("phbook.txt", "Anna;1\r\n");
        WriteText("grpnames.grp", "Csop\r\n");
        StartWithOutbox();
        // Group mode is switched on in the main window before the phonebook opens.
        if (c.groupMode) Click(Find<QCheckBox>(forms_.Form1, "CheckBox1"));
        Use(forms_.Form6);
        Open();
        Add(QStringLiteral("Béla"), QStringLiteral("2"));
        if (c.byTitleBar) {
            window_->close();
        } else {
            Click(Find<QPushButton>(window_, "Button3"));
        }
        Settle();
        EXPECT_FALSE(window_->isVisible());
        // In group mode the combo still lists the group "Csop"; otherwise it gets both contacts.
        // Either way phbook.txt is written.
        EXPECT_EQ(MainList(), c.mainList);
        EXPECT_EQ(ReadText("phbook.txt"), "Anna;1\r\nBéla;2\r\n");
        // StartOver resets the program, so each case starts from its freshly written files.
        StartOver();
    }
}

TEST_F(PhonebookWindowTest, AFailedSaveKeepsTheWindowOpenAndTheNextCloseSavesAgain) {
    WriteText("phbook.txt", "Anna;1\r\n");
    StartAndOpen();
    Add(QStringLiteral("Béla"), QStringLiteral("2"));
    // The fault hits only the first write, as the second close shows.
    store::InjectFileFault({store::FileStep::Write, store::FileErrorKind::DiskFull, {}});
    Click(close_);
    EXPECT_EQ(boxes_.errors.size(), 1);
    // A failed save keeps the window open and hands nothing to the main window.
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(ReadText("phbook.txt"), "Anna;1\r\n");
    EXPECT_EQ(MainList(), QStringList{"Anna;1"});

    // A second close, here by the title bar, saves and hands the list on without a further error.
    window_->close();
    Settle();
    EXPECT_EQ(boxes_.errors.size(), 1);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(ReadText("phbook.txt"), "Anna;1\r\nBéla;2\r\n");
    EXPECT_EQ(MainList(), (QStringList{"Anna;1", "Béla;2"}));
}

TEST_F(PhonebookWindowTest, BuiltAloneItEditsTheListItIsGivenAndHandsItOnOnceSaved) {
    // No program around it: the list comes from the test, and the file the window does not read differs.
    WriteText("phbook.txt", "Zoli;9\r\n");
    // No parent and no program around it, so the test connects Closing itself.
    TForm6 phonebook(nullptr);
    std::vector<store::ContactList> handedOn;
    QObject::connect(&phonebook, &TForm6::Closing,
                     [&](const store::ContactList& contacts) { handedOn.push_back(contacts); });
    // FormCreate gets an unsorted list, which the window shows sorted.
    phonebook.FormCreate(store::ContactList({"Bela;2", "Anna;1"}));
    Use(&phonebook);
    // ShowModal returns here, so the test can go on driving the window.
    phonebook.ShowModal();
    Settle();
    EXPECT_EQ(Entries(list_->model()), (QStringList{"Anna;1", "Bela;2"}));

    Add(QStringLiteral("Cili"), QStringLiteral("3"));
    store::InjectFileFault({store::FileStep::Write, store::FileErrorKind::DiskFull, {}});
    Click(close_);
    EXPECT_TRUE(phonebook.isVisible());
    // Closing is not emitted while the save fails.
    EXPECT_TRUE(handedOn.empty());

    Click(close_);
    EXPECT_FALSE(phonebook.isVisible());
    // Closing fires once, with the sorted list and the new entry; the file is written from the
    // given list, not from the "Zoli;9" on disk.
    EXPECT_EQ(handedOn, std::vector{store::ContactList({"Anna;1", "Bela;2", "Cili;3"})});
    EXPECT_EQ(ReadText("phbook.txt"), "Anna;1\r\nBela;2\r\nCili;3\r\n");
    EXPECT_EQ(boxes_.errors.size(), 1);
}

}  // namespace
}  // namespace vornik::ui
