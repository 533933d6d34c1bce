/*
 * Drives the groups window (TForm7) with real clicks and key presses and checks what it writes to
 * disk. grpnames.grp is the index of group names. Each group has a member file named after its
 * key, which is the typed name with the blanks taken out. The fixture starts the program, opens
 * the window from the main window's menu and finds its widgets by object name. Pick and PickGroup
 * click rows as a user would and assert the selection took. The tests cover adding, removing and
 * deleting, focus order, the eight-character limit, injected file faults and the group list handed
 * on at close. boxes_ records messages, questions and errors, and replays queued answers.
 */
#include "ui/groups_window.h"

#include "store/text_file.h"
#include "ui/list_box.h"
#include "ui/list_combo_box.h"
#include "ui/main_window.h"
#include "ui/phonebook_window.h"
#include "ui/ui_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace vornik::ui {
namespace {

// Both texts are compared verbatim with what the fake boxes record.
const QString kNoName = QStringLiteral("Kérem, adja meg a csoportnevet!");
const QString kConfirm = QStringLiteral("Valóban törölni szeretné a csoportot?");

// Reads the shown text of column 0 of each row; used for list boxes and combo box models alike.
QStringList Entries(const QAbstractItemModel* model) {
    QStringList entries;
    for (int row = 0; row < model->rowCount(); ++row) entries << model->index(row, 0).data().toString();
    return entries;
}

class GroupsWindowTest : public UiTest {
protected:
    // Starts the program (in group mode if asked) and opens the groups window from the main window's menu.
    void StartAndOpen(bool groupMode = false) {
        // Written before Start so the program finds this file when it starts.
        WriteBytes("sendcfg.txt", "out\\\r\n0\r\n");
        Start();
        // Group mode is switched on in the main window before the groups window opens.
        if (groupMode) Click(Find<QCheckBox>(forms_.Form1, "CheckBox1"));
        // Use comes before Open so that window_ is set when Open checks visibility.
        Use(forms_.Form7());
        Open();
    }

    // The window that the test drives: the program's, or one built alone.
    void Use(TForm7* window) {
        window_ = window;
        contacts_ = Find<ListBox>(window_, "ListBox1");
        members_ = Find<ListBox>(window_, "ListBox2");
        name_ = Find<ListComboBox>(window_, "ComboBox1");
        add_ = Find<QPushButton>(window_, "Button1");
        close_ = Find<QPushButton>(window_, "Button2");
        remove_ = Find<QPushButton>(window_, "Button3");
        deleteGroup_ = Find<QPushButton>(window_, "Button4");
    }

    void Open() {
        Find<QAction>(forms_.Form1, "Csoportok1")->trigger();
        Settle();
        ASSERT_TRUE(window_->isVisible());
    }

    // Clicks the entry in the list, as the user picks it.
    static void Pick(ListBox* list, const QString& entry) {
        // indexOf gives -1 for a missing entry, which the assertion below reports with the entry's
        // text.
        const int row = static_cast<int>(Entries(list->model()).indexOf(entry));
        ASSERT_GE(row, 0) << entry.toStdString();
        const QModelIndex index = list->model()->index(row, 0);
        // Scrolling first puts the row's visualRect inside the viewport, so the click lands on it.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
        Settle();
        ASSERT_EQ(list->SelectedRow(), row);
    }

    // Opens the name field's drop-down list and clicks the group.
    void PickGroup(const QString& group) {
        const int row = name_->findText(group, Qt::MatchExactly);
        ASSERT_GE(row, 0) << group.toStdString();
        // The drop-down is opened and its row clicked instead of setting the index directly, so
        // the pick goes through the same signals as a user's.
        name_->showPopup();
        Settle();
        QAbstractItemView* view = name_->view();
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
        Settle();
        ASSERT_EQ(name_->currentText(), group);
    }

    // Replaces the name field's text by typing.
    void TypeName(const QString& text) {
        // Select-all plus Delete clears the field with key events, so text-change handling runs.
        // For an empty text the field just stays cleared.
        name_->lineEdit()->selectAll();
        QTest::keyClick(name_->lineEdit(), Qt::Key_Delete);
        Type(name_->lineEdit(), text);
    }

    QStringList Members() const { return Entries(members_->model()); }
    QStringList Groups() const { return Entries(name_->model()); }
    // The main window's own list; in group mode it receives the groups when this window closes.
    QStringList MainList() const { return Entries(forms_.Form1->findChild<ListComboBox*>("ComboBox1")->model()); }

    TForm7* window_ = nullptr;
    ListBox* contacts_ = nullptr;
    ListBox* members_ = nullptr;
    ListComboBox* name_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* deleteGroup_ = nullptr;
};

TEST_F(GroupsWindowTest, TabRunsFromTheListsThroughTheButtonsAndTheNameField) {
    StartAndOpen();
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Csoportok karbantartása"));
    EXPECT_EQ(Find<QLabel>(window_, "Label1")->text(), QStringLiteral("Nevek:"));
    EXPECT_EQ(Find<QLabel>(window_, "Label2")->text(), QStringLiteral("Csoportok:"));
    EXPECT_EQ((QStringList{add_->text(), close_->text(), remove_->text(), deleteGroup_->text()}),
              (QStringList{">>>", "Bezár", "<<<", "Csop.Törl."}));
    EXPECT_TRUE(contacts_->hasFocus());

    QWidget* const order[] = {members_, add_, name_, close_, remove_, deleteGroup_, contacts_};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // The focused widget may be a child, such as the line edit inside the name combo box, so
        // its parent also counts.
        EXPECT_TRUE(focused == next || focused->parentWidget() == next) << next->objectName().toStdString();
    }
}

TEST_F(GroupsWindowTest, AddingToANewGroupCreatesItsFileAndIndexLineAndOffersItAtOnce) {
    WriteText("phbook.txt", "Anna;1\r\nBéla;2\r\n");
    WriteText("grpnames.grp", "Alfa\r\n");
    WriteText("Alfa.grp", "Anna;1\r\n");
    StartAndOpen();

    Pick(contacts_, QStringLiteral("Béla;2"));
    // "Uj Csop" becomes the key "UjCsop" in the file name and the index line, while the field
    // keeps the blank.
    Type(name_->lineEdit(), QStringLiteral("Uj Csop"));
    Click(add_);
    EXPECT_EQ(ReadText("UjCsop.grp"), "Béla;2\r\n");
    EXPECT_EQ(ReadText("grpnames.grp"), "Alfa\r\nUjCsop\r\n");
    EXPECT_EQ(Groups(), (QStringList{"Alfa", "UjCsop"}));
    EXPECT_EQ(Members(), QStringList{"Béla;2"});
    EXPECT_EQ(name_->currentText(), QStringLiteral("Uj Csop"));
    // The contact stays selected after adding, on Béla's row 1.
    EXPECT_EQ(contacts_->SelectedRow(), 1);

    // Later members, the same one twice too, go to the member file alone.
    Pick(contacts_, QStringLiteral("Anna;1"));
    Click(add_);
    Click(add_);
    // The member file is appended to in the order of adding and keeps duplicates; the list below
    // shows the entries sorted.
    EXPECT_EQ(ReadText("UjCsop.grp"), "Béla;2\r\nAnna;1\r\nAnna;1\r\n");
    EXPECT_EQ(ReadText("grpnames.grp"), "Alfa\r\nUjCsop\r\n");
    EXPECT_EQ(Members(), (QStringList{"Anna;1", "Anna;1", "Béla;2"}));
    EXPECT_EQ(Groups(), (QStringList{"Alfa", "UjCsop"}));
    EXPECT_TRUE(boxes_.messages.isEmpty());
    EXPECT_TRUE(boxes_.errors.isEmpty());
}

TEST_F(GroupsWindowTest, AddingNeedsAPickedContactAndAGroupName) {
    WriteText("phbook.txt", "Anna;1\r\n");
    WriteText("grpnames.grp", "Alfa\r\n");
    StartAndOpen();
    struct Case {
        bool contactPicked;
        QString name;
        bool asksForName;
    };
    // A missing contact makes the click silent; a contact with an empty name asks for one and puts
    // focus on the field; blanks alone also stay silent.
    const Case cases[] = {
        {false, "", false},
        {false, "Uj", false},
        {true, "", true},
        // Blanks pass for a name, but give no key: nothing is created, and nothing is said.
        {true, "   ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "picked " << c.contactPicked << ", name '" << c.name.toStdString() << "'");
        boxes_.messages.clear();
        // Row -1 clears the selection.
        contacts_->SelectRow(c.contactPicked ? 0 : -1);
        TypeName(c.name);
        Click(add_);
        EXPECT_EQ(boxes_.messages, c.asksForName ? QStringList{kNoName} : QStringList{});
        if (c.asksForName) {
            EXPECT_TRUE(name_->hasFocus());
        }
        EXPECT_EQ(name_->currentText(), c.name);
        EXPECT_TRUE(Members().isEmpty());
        EXPECT_EQ(Groups(), QStringList{"Alfa"});
        EXPECT_EQ(ReadText("grpnames.grp"), "Alfa\r\n");
        EXPECT_FALSE(Exists("Uj.grp"));
        // Shows that a name of blanks does not create a member file with an empty key.
        EXPECT_FALSE(Exists(".grp"));
    }
    EXPECT_TRUE(boxes_.errors.isEmpty());
}

TEST_F(GroupsWindowTest, RemovingAMemberRewritesTheGroupInSortedOrder) {
    WriteText("grpnames.grp", "G\r\n");
    // The lines are unsorted and one has surrounding blanks; the list shows them trimmed and
    // sorted.
    WriteText("G.grp", "Zoli;3\r\n  Anna;1 \r\nBéla;2\r\n");
    StartAndOpen();
    PickGroup(QStringLiteral("G"));
    EXPECT_EQ(Members(), (QStringList{"Anna;1", "Béla;2", "Zoli;3"}));

    // Nothing picked: the file keeps its bytes.
    Click(remove_);
    // With no member picked, the click does not rewrite the file at all.
    EXPECT_EQ(ReadText("G.grp"), "Zoli;3\r\n  Anna;1 \r\nBéla;2\r\n");

    Pick(members_, QStringLiteral("Béla;2"));
    Click(remove_);
    EXPECT_EQ(Members(), (QStringList{"Anna;1", "Zoli;3"}));
    // The file is rewritten from the list, so it comes out sorted and trimmed.
    EXPECT_EQ(ReadText("G.grp"), "Anna;1\r\nZoli;3\r\n");

    // The last member leaves an empty group that stays listed.
    for (const char* member : {"Anna;1", "Zoli;3"}) {
        Pick(members_, QString::fromUtf8(member));
        Click(remove_);
    }
    EXPECT_TRUE(Members().isEmpty());
    EXPECT_TRUE(Exists("G.grp"));
    EXPECT_EQ(ReadText("G.grp"), "");
    EXPECT_EQ(ReadText("grpnames.grp"), "G\r\n");
    EXPECT_EQ(Groups(), QStringList{"G"});
    EXPECT_TRUE(boxes_.questions.isEmpty());
}

TEST_F(GroupsWindowTest, DeletingAGroupAsksFirstAndNeedsItsMemberFile) {
    WriteText("phbook.txt", "Anna;1\r\n");
    // "Al fa" has the same key as "Alfa", while "alfa" differs only by case, which makes it a
    // different key.
    WriteText("grpnames.grp", "Alfa\r\nBeta\r\nAl fa\r\nalfa\r\n");
    WriteText("Alfa.grp", "Anna;1\r\n");
    WriteText("Beta.grp", "Béla;2\r\n");
    StartAndOpen();
    const QStringList allGroups{"Al fa", "alfa", "Alfa", "Beta"};
    ASSERT_EQ(Groups(), allGroups);

    struct Case {
        const char* what;
        QString name;
        bool picked;
        bool answer;
        bool asked;
    };
    // Empty and blank names ask nothing. A name with no member file is still asked about but
    // changes nothing. Answering No changes nothing.
    const Case cases[] = {
        {"empty name", "", false, true, false},
        {"blanks only", "   ", false, true, false},
        {"no member file", "Nincs", false, true, true},
        {"answered No", "Alfa", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_.questions.clear();
        // One queued answer per case, used only if the question comes.
        boxes_.answers = {c.answer};
        if (c.picked) {
            PickGroup(c.name);
        } else {
            TypeName(c.name);
        }
        // Snapshot taken before the click, to show the member list does not change.
        const QStringList members = Members();
        Click(deleteGroup_);
        EXPECT_EQ(boxes_.questions, c.asked ? QStringList{kConfirm} : QStringList{});
        EXPECT_EQ(name_->currentText(), c.name);
        EXPECT_EQ(Members(), members);
        EXPECT_EQ(Groups(), allGroups);
        EXPECT_EQ(ReadText("grpnames.grp"), "Alfa\r\nBeta\r\nAl fa\r\nalfa\r\n");
        EXPECT_TRUE(Exists("Alfa.grp"));
    }

    // Yes for a picked group: its file and every index line that is its key once the blanks are gone leave;
    // the others are written back without blanks. Only the picked entry leaves the list.
    boxes_.answers = {true};
    PickGroup(QStringLiteral("Alfa"));
    Click(deleteGroup_);
    EXPECT_FALSE(Exists("Alfa.grp"));
    EXPECT_TRUE(Exists("Beta.grp"));
    // Both lines with the key "Alfa" are dropped, "alfa" stays because case matters, and the
    // survivors are written without blanks.
    EXPECT_EQ(ReadText("grpnames.grp"), "Beta\r\nalfa\r\n");
    // "Al fa" is still offered, because only the picked entry leaves the list.
    EXPECT_EQ(Groups(), (QStringList{"Al fa", "alfa", "Beta"}));
    // A successful delete clears the name field and the member list.
    EXPECT_EQ(name_->currentText(), QString());
    EXPECT_TRUE(Members().isEmpty());

    // A member added to a picked group leaves the group picked, so that deleting it takes its entry out.
    PickGroup(QStringLiteral("Beta"));
    contacts_->SelectRow(0);
    Click(add_);
    EXPECT_EQ(Members(), (QStringList{"Anna;1", "Béla;2"}));
    boxes_.answers = {true};
    Click(deleteGroup_);
    EXPECT_FALSE(Exists("Beta.grp"));
    EXPECT_EQ(Groups(), (QStringList{"Al fa", "alfa"}));
    EXPECT_TRUE(boxes_.errors.isEmpty());
}

TEST_F(GroupsWindowTest, ClosingInGroupModeHandsTheGroupsToTheMainWindow) {
    struct Case {
        bool groupMode;
        bool byTitleBar;
        QStringList mainList;
    };
    // In group mode the main list gets the group names, Neu included, whether the window is closed
    // by the button or the title bar. Without group mode it keeps the contacts.
    const Case cases[] = {
        {true, false, {"Alfa", "Neu"}},
        {true, true, {"Alfa", "Neu"}},
        {false, false, {"Anna;1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "group mode " << c.groupMode << ", title bar " << c.byTitleBar);
        WriteText("phbook.txt", "Anna;1\r\n");
        WriteText("grpnames.grp", "Alfa\r\n");
        StartAndOpen(c.groupMode);
        contacts_->SelectRow(0);
        Type(name_->lineEdit(), QStringLiteral("Neu"));
        Click(add_);
        if (c.byTitleBar) {
            // close() goes through the window's close event, as a title-bar close does.
            window_->close();
        } else {
            Click(close_);
        }
        Settle();
        EXPECT_FALSE(window_->isVisible());
        EXPECT_EQ(MainList(), c.mainList);
        // Called before the next case writes its files and starts the program again.
        StartOver();
    }
}

TEST_F(GroupsWindowTest, TheMemberListFollowsTheNameFieldSoRemovingNeverMixesGroups) {
    WriteText("phbook.txt", "Anna;1\r\nBéla;2\r\nCili;3\r\n");
    WriteText("grpnames.grp", "A\r\nB\r\n");
    WriteText("A.grp", "Anna;1\r\nCili;3\r\n");
    WriteText("B.grp", "Béla;2\r\n");
    WriteText("X.grp", "Anna;1\r\n");  // a group the index does not list
    StartAndOpen();

    // A member of A picked, then the name changed to B: the list shows B, with nothing picked in it.
    PickGroup(QStringLiteral("A"));
    Pick(members_, QStringLiteral("Anna;1"));
    // Typing B swaps the member list to B.grp with nothing selected, so the remove below leaves
    // B.grp unchanged even though a member of A was picked before.
    TypeName(QStringLiteral("B"));
    EXPECT_EQ(Members(), QStringList{"Béla;2"});
    Click(remove_);
    EXPECT_EQ(ReadText("B.grp"), "Béla;2\r\n");

    Pick(members_, QStringLiteral("Béla;2"));
    Click(remove_);
    EXPECT_EQ(ReadText("B.grp"), "");

    // A name without a member file shows no members; adding creates the group the field names.
    TypeName(QStringLiteral("C"));
    EXPECT_TRUE(Members().isEmpty());
    Pick(contacts_, QStringLiteral("Cili;3"));
    Click(add_);
    EXPECT_EQ(Members(), QStringList{"Cili;3"});
    EXPECT_EQ(ReadText("C.grp"), "Cili;3\r\n");

    // Picking shows the file again, whatever was typed after a pick.
    PickGroup(QStringLiteral("A"));
    EXPECT_EQ(Members(), (QStringList{"Anna;1", "Cili;3"}));

    // Once a name is typed, the entry picked before no longer counts as picked: deleting a group that the
    // list does not offer leaves A's entry alone. A typed name equal to an entry counts as that entry.
    TypeName(QStringLiteral("X"));
    boxes_.answers = {true, true};
    Click(deleteGroup_);
    EXPECT_FALSE(Exists("X.grp"));
    EXPECT_EQ(Groups(), (QStringList{"A", "B", "C"}));
    // A typed name equal to an entry counts as that entry, so C leaves the list as well.
    TypeName(QStringLiteral("C"));
    Click(deleteGroup_);
    EXPECT_FALSE(Exists("C.grp"));
    EXPECT_EQ(Groups(), (QStringList{"A", "B"}));
    EXPECT_EQ(ReadText("A.grp"), "Anna;1\r\nCili;3\r\n");
    EXPECT_TRUE(boxes_.errors.isEmpty());
}

TEST_F(GroupsWindowTest, AnIndexLineWithBlanksShowsAndChangesTheFileOfItsKey) {
    WriteText("phbook.txt", "Cili;3\r\n");
    // The index line's key is KisCsop, so that file is read and changed; "Kis Csop.grp", with the
    // blank, is never touched.
    WriteText("grpnames.grp", "Kis Csop\r\n");
    WriteText("KisCsop.grp", "Anna;1\r\nBéla;2\r\n");
    WriteText("Kis Csop.grp", "Zoli;9\r\n");
    StartAndOpen();

    PickGroup(QStringLiteral("Kis Csop"));
    EXPECT_EQ(Members(), (QStringList{"Anna;1", "Béla;2"}));
    Pick(members_, QStringLiteral("Anna;1"));
    Click(remove_);
    EXPECT_EQ(ReadText("KisCsop.grp"), "Béla;2\r\n");
    Pick(contacts_, QStringLiteral("Cili;3"));
    Click(add_);
    EXPECT_EQ(Members(), (QStringList{"Béla;2", "Cili;3"}));
    EXPECT_EQ(ReadText("KisCsop.grp"), "Béla;2\r\nCili;3\r\n");
    EXPECT_EQ(ReadText("Kis Csop.grp"), "Zoli;9\r\n");
    EXPECT_EQ(ReadText("grpnames.grp"), "Kis Csop\r\n");
}

TEST_F(GroupsWindowTest, TypingStopsAtEightCharactersButALongerEntryIsPickedWhole) {
    WriteText("phbook.txt", "Cili;3\r\n");
    WriteText("grpnames.grp", "Csoport12\r\n");
    WriteText("Csoport12.grp", "Anna;1\r\n");
    WriteText("Csoport1.grp", "Béla;2\r\n");
    StartAndOpen();

    // Typing stops at eight characters, so "Csoport123" becomes "Csoport1" and shows Csoport1.grp.
    Type(name_->lineEdit(), QStringLiteral("Csoport123"));
    EXPECT_EQ(name_->currentText(), QStringLiteral("Csoport1"));
    EXPECT_EQ(Members(), QStringList{"Béla;2"});

    // A picked nine-character entry is shown whole with its own file. Typing "x" after it adds
    // nothing, because the field is already over the limit.
    PickGroup(QStringLiteral("Csoport12"));
    EXPECT_EQ(Members(), QStringList{"Anna;1"});
    Type(name_->lineEdit(), QStringLiteral("x"));
    EXPECT_EQ(name_->currentText(), QStringLiteral("Csoport12"));
    Pick(contacts_, QStringLiteral("Cili;3"));
    Click(add_);
    EXPECT_EQ(ReadText("Csoport12.grp"), "Anna;1\r\nCili;3\r\n");
    EXPECT_EQ(ReadText("Csoport1.grp"), "Béla;2\r\n");
}

TEST_F(GroupsWindowTest, EachShowingStartsWithTheCurrentContactsAnEmptyNameAndNoMembers) {
    WriteBytes("sendcfg.txt", "out\\\r\n0\r\n");
    WriteText("phbook.txt", "Anna;1\r\n");
    WriteText("grpnames.grp", "A\r\n");
    WriteText("A.grp", "Anna;1\r\n");
    StartAndOpen();
    contacts_->SelectRow(0);
    Type(name_->lineEdit(), QStringLiteral("Neu"));
    Click(add_);
    PickGroup(QStringLiteral("A"));
    Click(close_);

    // Meanwhile a contact is added in the phonebook window, and the index changes on disk.
    Find<QAction>(forms_.Form1, "Nevek1")->trigger();
    Settle();
    Type(Find<QLineEdit>(forms_.Form6, "Edit1"), QStringLiteral("Béla"));
    Type(Find<QLineEdit>(forms_.Form6, "Edit2"), QStringLiteral("2"));
    Click(Find<QPushButton>(forms_.Form6, "Button1"));
    Click(Find<QPushButton>(forms_.Form6, "Button3"));
    WriteText("grpnames.grp", "Other\r\n");

    Open();
    EXPECT_EQ(Entries(contacts_->model()), (QStringList{"Anna;1", "Béla;2"}));
    // Reopening clears the contact selection, the name and the members.
    EXPECT_EQ(contacts_->SelectedRow(), -1);
    EXPECT_EQ(name_->currentText(), QString());
    EXPECT_TRUE(Members().isEmpty());
    EXPECT_EQ(Groups(), (QStringList{"A", "Neu"}));
}

TEST_F(GroupsWindowTest, AFileErrorEndsTheHandlerAtTheFailingStep) {
    struct Case {
        const char* what;
        store::FileFault fault;
        std::function<void()> act;
        std::function<void()> check;
    };
    // Shared by both >>> cases: pick Anna, type Neu, click add.
    const auto addToNeu = [this] {
        Pick(contacts_, QStringLiteral("Anna;1"));
        Type(name_->lineEdit(), QStringLiteral("Neu"));
        Click(add_);
    };
    const Case cases[] = {
        {"index append in >>>",
         {store::FileStep::OpenForAppending, store::FileErrorKind::AccessDenied, "grpnames.grp"},
         addToNeu,
         [this] {
             // A failed index append ends the handler before any member is written: the member
             // file holds nothing, and the index and list stay as they were.
             EXPECT_EQ(ReadText("Neu.grp"), "");
             EXPECT_EQ(ReadText("grpnames.grp"), "G\r\n");
             EXPECT_EQ(Groups(), QStringList{"G"});
             EXPECT_TRUE(Members().isEmpty());
         }},
        {"member write in >>>",
         {store::FileStep::Write, store::FileErrorKind::DiskFull, "Neu.grp"},
         addToNeu,
         [this] {
             // The index line is written before the member file, so when the member write fails,
             // Neu is already listed but has no member.
             EXPECT_EQ(ReadText("grpnames.grp"), "G\r\nNeu\r\n");
             EXPECT_EQ(Groups(), (QStringList{"G", "Neu"}));
             EXPECT_TRUE(Members().isEmpty());
         }},
        {"rewrite in <<<",
         {store::FileStep::Write, store::FileErrorKind::DiskFull, {}},
         [this] {
             PickGroup(QStringLiteral("G"));
             Pick(members_, QStringLiteral("Anna;1"));
             Click(remove_);
         },
         [this] {
             EXPECT_EQ(Members(), QStringList{"Béla;2"});
             EXPECT_EQ(ReadText("G.grp"), "Anna;1\r\nBéla;2\r\n");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText("phbook.txt", "Anna;1\r\n");
        WriteText("grpnames.grp", "G\r\n");
        WriteText("G.grp", "Anna;1\r\nBéla;2\r\n");
        StartAndOpen();
        // Injected after the start, so the files read at start are not hit.
        store::InjectFileFault(c.fault);
        c.act();
        EXPECT_EQ(boxes_.errors.size(), 1);
        c.check();
        StartOver();
    }
}

TEST_F(GroupsWindowTest, AnIndexThatCannotBeReadAtStartIsShownAndTheProgramGoesOn) {
    // The failure comes at the third line: the list keeps the two read before it.
    WriteText("grpnames.grp", "G\r\nA\r\nZ\r\n");
    // The read fails at the third line; the two lines read before it stay, shown sorted, and the
    // main window remains open.
    store::InjectFileFault({store::FileStep::ReadLine, store::FileErrorKind::IoError, "grpnames.grp", 3});
    StartAndOpen();
    EXPECT_EQ(boxes_.errors.size(), 1);
    EXPECT_EQ(Groups(), (QStringList{"A", "G"}));
    EXPECT_TRUE(forms_.Form1->isVisible());
}

TEST_F(GroupsWindowTest, BuiltAloneItOffersTheGivenPhonebookAsItStandsAtEachShowing) {
    WriteText("grpnames.grp", "Alfa\r\n");
    WriteText("Alfa.grp", "Anna;1\r\n");
    store::ContactList phonebook({"Anna;1"});
    // Built with no parent and a given ContactList. Closing delivers the current group list each
    // time the window closes.
    TForm7 groups(nullptr, phonebook);
    std::vector<store::GroupList> handedOn;
    QObject::connect(&groups, &TForm7::Closing, [&](const store::GroupList& names) { handedOn.push_back(names); });
    groups.FormCreate();
    Use(&groups);
    groups.ShowModal();
    Settle();
    EXPECT_EQ(Entries(contacts_->model()), QStringList{"Anna;1"});
    EXPECT_EQ(Groups(), QStringList{"Alfa"});
    Click(close_);

    // The phonebook changed while the window was closed: the next showing offers the new contact.
    phonebook.Insert("Bela;2");
    groups.ShowModal();
    Settle();
    EXPECT_EQ(Entries(contacts_->model()), (QStringList{"Anna;1", "Bela;2"}));
    Pick(contacts_, QStringLiteral("Bela;2"));
    TypeName(QStringLiteral("Neu"));
    Click(add_);
    Click(close_);

    // One Closing per close: the first without changes, the second with the added Neu.
    EXPECT_EQ(handedOn, (std::vector{store::GroupList({"Alfa"}), store::GroupList({"Alfa", "Neu"})}));
    EXPECT_EQ(ReadText("Neu.grp"), "Bela;2\r\n");
    EXPECT_TRUE(boxes_.errors.isEmpty());
}

}  // namespace
}  // namespace vornik::ui
