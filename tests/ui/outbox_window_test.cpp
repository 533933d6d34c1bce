#include "ui/folder_chooser.h"
#include "ui/main_window.h"
#include "ui/outbox_window.h"
#include "ui/fields.h"
#include "ui/ui_fixture.h"

#include "store/text_file.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>

namespace vornik::ui {
namespace {

namespace fs = std::filesystem;

const QString kAskForOutbox = QStringLiteral("Kérem adja meg az Outbox könyvtár útvonalát!");
const QString kSent = QStringLiteral("SMS bekerült az Outboxba");

// What the windows of the program have in common for these tests: the menu command, the outbox window's
// controls, and a send from the main window to see which outbox is really in force.
class OutboxTestBase : public UiTest {
protected:
    void OpenByMenu() {
        QAction* command = forms_.Form1->findChild<QAction*>(QStringLiteral("Outbox1"));
        ASSERT_NE(command, nullptr);
        command->trigger();
        Settle();
    }
    QLineEdit* PathField() { return Find<QLineEdit>(forms_.Form2, "Edit1"); }
    QPushButton* OutboxButton(const char* name) { return Find<QPushButton>(forms_.Form2, name); }

    // Replaces the field's whole text by typing, as a user selecting all and typing over it does.
    void Retype(const QString& text) {
        QLineEdit* field = PathField();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        Type(field, text);
        ASSERT_EQ(field->text(), text);
    }

    // Sends one message from the main window; the outbox window lives inside the main window too, so the
    // main window's own fields are looked up in its client area.
    void SendFromMainWindow() {
        QWidget* client = forms_.Form1->centralWidget();
        Find<QLineEdit>(client, "Edit1")->setText(QStringLiteral("123"));
        Find<MessageEdit>(client, "Memo1")->setPlainText(QStringLiteral("hello"));
        Click(Find<QPushButton>(client, "Button1"));
    }
    std::string OutboxFile(int number) const {
        return "out/" + forms_.Settings.StationName + std::to_string(number) + ".txt";
    }
};

// Notes which windows were on screen at the moment each message was shown.
class OrderRecordingBoxes : public FakeBoxes {
public:
    void ShowMessage(QWidget* parent, const QString& text) override {
        FakeBoxes::ShowMessage(parent, text);
        QStringList visible;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) visible << window->objectName();
        }
        visibleAtMessage << visible;
    }
    QList<QStringList> visibleAtMessage;
};

class OutboxWindowTest : public OutboxTestBase {
protected:
    OrderRecordingBoxes recordingBoxes_;
};

TEST_F(OutboxWindowTest, FirstStartAsksThenShowsBothWindowsAndCancellingStoresNothing) {
    OrderRecordingBoxes& boxes = recordingBoxes_;
    SetMessageBoxesForTesting(&boxes);

    const std::pair<const char*, std::function<void()>> cancels[] = {
        {"Mégse", [this] { Click(OutboxButton("Button2")); }},
        {"title bar", [this] { forms_.Form2->close(); Settle(); }},
    };
    // Nothing is stored by cancelling, so every start in this directory asks again.
    for (const auto& [name, cancel] : cancels) {
        boxes.messages.clear();
        boxes.visibleAtMessage.clear();
        Start();
        ASSERT_EQ(boxes.messages, QStringList{kAskForOutbox}) << name;
        EXPECT_EQ(boxes.visibleAtMessage, QList<QStringList>{QStringList{}}) << name;
        EXPECT_TRUE(forms_.Form1->isVisible()) << name;
        EXPECT_TRUE(forms_.Form2->isVisible()) << name;
        EXPECT_TRUE(forms_.Form2->isActiveWindow()) << name;
        EXPECT_EQ(PathField()->text(), QStringLiteral(".\\")) << name;

        Retype(QStringLiteral("out"));
        cancel();
        EXPECT_FALSE(forms_.Form2->isVisible()) << name;
        EXPECT_FALSE(Exists("sendcfg.txt")) << name;
        EXPECT_EQ(forms_.Settings.OutboxDir, ".\\") << name;
        EXPECT_TRUE(boxes.errors.isEmpty()) << name;
        EXPECT_TRUE(forms_.Form1->isVisible()) << name;
        EXPECT_EQ(boxes.messages.size(), 1) << name;
        EndProgram();
    }
}

TEST_F(OutboxWindowTest, AStartWithSettingsAsksNothingAndTheMenuShowsTheStoredDirectory) {
    WriteBytes("sendcfg.txt", "  out  \r\n3\r\n");
    Start();
    EXPECT_TRUE(boxes_.messages.isEmpty());
    EXPECT_FALSE(forms_.Form2->isVisible());

    OpenByMenu();
    EXPECT_TRUE(forms_.Form2->isVisible());
    EXPECT_EQ(PathField()->text(), QStringLiteral("out\\"));
    EXPECT_TRUE(boxes_.messages.isEmpty());
}

TEST_F(OutboxWindowTest, OkStoresTheCompletedPathWithTheStoredCounterAndSendsUseIt) {
    WriteBytes("sendcfg.txt", "old\\\r\n7\r\n");
    Start();

    struct Case {
        QString typed;
        std::string stored;  // line 1 of the settings, as UTF-8
    };
    const Case cases[] = {
        {QStringLiteral("  S:\\Sms Outbox  "), "S:\\Sms Outbox\\"},
        {QStringLiteral("\\\\szerver\\kimenő\\"), "\\\\szerver\\kimenő\\"},
        {QString(), ".\\"},
        {QStringLiteral("   "), ".\\"},
        {QStringLiteral("out"), "out\\"},
    };
    for (const auto& c : cases) {
        OpenByMenu();
        Retype(c.typed);
        Click(OutboxButton("Button1"));
        EXPECT_FALSE(forms_.Form2->isVisible()) << c.typed.toStdString();
        EXPECT_EQ(ReadText("sendcfg.txt"), c.stored + "\r\n7\r\n") << c.typed.toStdString();
        OpenByMenu();
        EXPECT_EQ(PathField()->text(), QString::fromStdString(c.stored)) << c.typed.toStdString();
        Click(OutboxButton("Button2"));
    }
    EXPECT_TRUE(boxes_.errors.isEmpty());

    // The counter goes on from the stored one, into the newly stored outbox.
    SendFromMainWindow();
    EXPECT_EQ(boxes_.messages, QStringList{kSent});
    EXPECT_TRUE(Exists(OutboxFile(8)));
    EXPECT_EQ(ReadText("sendcfg.txt"), "out\\\r\n8\r\n");
}

TEST_F(OutboxWindowTest, OkThatCannotStoreShowsTheErrorAndKeepsTheWindowOpen) {
    WriteBytes("sendcfg.txt", "old\\\r\n5\r\n");
    Start();
    const std::pair<const char*, store::FileStep> faults[] = {
        {"create", store::FileStep::CreateTemporary},
        {"write", store::FileStep::Write},
    };
    for (const auto& [name, step] : faults) {
        boxes_.errors.clear();
        OpenByMenu();
        Retype(QStringLiteral("new"));
        store::InjectFileFault({step, store::FileErrorKind::DiskFull, {}});
        Click(OutboxButton("Button1"));
        EXPECT_EQ(boxes_.errors.size(), 1) << name;
        EXPECT_TRUE(boxes_.messages.isEmpty()) << name;
        EXPECT_TRUE(forms_.Form2->isVisible()) << name;
        EXPECT_EQ(PathField()->text(), QStringLiteral("new")) << name;
        EXPECT_EQ(ReadBytes("sendcfg.txt"), "old\\\r\n5\r\n") << name;
        store::ClearFileFaults();
        Click(OutboxButton("Button2"));
    }

    // Once the file can be written again, the same OK goes through.
    OpenByMenu();
    Retype(QStringLiteral("new"));
    Click(OutboxButton("Button1"));
    EXPECT_FALSE(forms_.Form2->isVisible());
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "new\\\r\n5\r\n");
}

TEST_F(OutboxWindowTest, TypedTextLivesUntilTheWindowIsHiddenButNotAfter) {
    WriteBytes("sendcfg.txt", "out\\\r\n0\r\n");
    Start();
    const std::pair<const char*, std::function<void()>> cancels[] = {
        {"Mégse", [this] { Click(OutboxButton("Button2")); }},
        {"title bar", [this] { forms_.Form2->close(); Settle(); }},
    };
    for (const auto& [name, cancel] : cancels) {
        OpenByMenu();
        Retype(QStringLiteral("typed"));

        // The menu command on the open window only brings it forward.
        OpenByMenu();
        EXPECT_TRUE(forms_.Form2->isVisible()) << name;
        EXPECT_EQ(PathField()->text(), QStringLiteral("typed")) << name;

        cancel();
        EXPECT_FALSE(forms_.Form2->isVisible()) << name;
        OpenByMenu();
        EXPECT_EQ(PathField()->text(), QStringLiteral("out\\")) << name;
        cancel();
    }
    EXPECT_EQ(ReadBytes("sendcfg.txt"), "out\\\r\n0\r\n");

    // A send while a new path waits unconfirmed in the field goes to the outbox in force.
    OpenByMenu();
    Retype(QStringLiteral("elsewhere"));
    SendFromMainWindow();
    EXPECT_EQ(boxes_.messages, QStringList{kSent});
    EXPECT_TRUE(Exists(OutboxFile(1)));
    EXPECT_EQ(PathField()->text(), QStringLiteral("elsewhere"));
}

// The chooser opened from the outbox window, over a start directory with the folders a, a/b and c (and
// the fixture's outbox "out").
class FolderChooserTest : public OutboxTestBase {
protected:
    void PrepareRun() override {
        start_ = fs::current_path();
        fs::create_directories("a/b");
        fs::create_directory("c");
        // Stored without its final "\", so that any rewrite shows in the file.
        WriteBytes("sendcfg.txt", "out\r\n0\r\n");
        Start();
        OpenChooser();
    }

    void OpenChooser() {
        if (!forms_.Form2->isVisible()) OpenByMenu();
        Click(OutboxButton("Button3"));
        ASSERT_TRUE(forms_.Form5()->isVisible());
        list_ = Find<DirectoryListBox>(forms_.Form5(), "DirectoryListBox1");
    }

    QListWidgetItem* Entry(const QString& name) {
        const QList<QListWidgetItem*> found = list_->findItems(name, Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << name.toStdString();
        return found.isEmpty() ? nullptr : found.front();
    }
    QRect Spot(QListWidgetItem* item) {
        list_->scrollToItem(item);
        return list_->visualItemRect(item);
    }
    void SingleClick(const QString& name) {
        QListWidgetItem* item = Entry(name);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, Spot(item).center());
        Settle();
    }
    void DoubleClick(const QString& name) {
        QListWidgetItem* item = Entry(name);
        ASSERT_NE(item, nullptr);
        // The platform delivers a double-click as a click, then the double-click and its release; the list
        // opens an entry only when the double-click lands on the entry that was pressed.
        const QPoint at = Spot(item).center();
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(list_->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        Settle();
    }
    // Highlights the entry, as the arrow keys or a click do, and presses Enter on it.
    void Enter(const QString& name) {
        SingleClick(name);
        QTest::keyClick(list_, Qt::Key_Return);
        Settle();
    }

    static QString Ui(const fs::path& path) { return QString::fromStdString(path.string()); }
    // What the list shows for an open folder: its path from the root, then its subfolders.
    static QStringList ListFor(const fs::path& folder, const QStringList& subfolders) {
        QStringList entries;
        for (const fs::path& part : folder) {
            if (!part.empty()) entries << Ui(part);
        }
        return entries + subfolders;
    }
    QStringList Entries() const {
        QStringList entries;
        for (int i = 0; i < list_->count(); ++i) entries << list_->item(i)->text();
        return entries;
    }
    // The list shows `folder` open and the process is in it.
    void ExpectOpen(const fs::path& folder, const QStringList& subfolders, const std::string& context) {
        EXPECT_EQ(fs::current_path(), folder) << context;
        EXPECT_EQ(list_->Directory(), Ui(folder)) << context;
        EXPECT_EQ(Entries(), ListFor(folder, subfolders)) << context;
        ASSERT_NE(list_->currentItem(), nullptr) << context;
        EXPECT_EQ(list_->currentItem()->text(), Ui(folder.filename())) << context;
    }

    fs::path start_;
    DirectoryListBox* list_ = nullptr;
};

TEST_F(FolderChooserTest, StartsOnTheStartDirectoryAndBrowsingMovesTheCurrentDirectory) {
    ExpectOpen(start_, {"a", "c", "out"}, "at first");

    struct Step {
        const char* how;
        std::function<void(const QString&)> open;
        QString entry;
        fs::path folder;
        QStringList subfolders;
    };
    const auto byDoubleClick = [this](const QString& name) { DoubleClick(name); };
    const auto byEnter = [this](const QString& name) { Enter(name); };
    const Step steps[] = {
        {"double-click down", byDoubleClick, "a", start_ / "a", {"b"}},
        {"Enter down", byEnter, "b", start_ / "a" / "b", {}},
        {"double-click up the path", byDoubleClick, Ui(start_.filename()), start_, {"a", "c", "out"}},
        {"Enter down again", byEnter, "c", start_ / "c", {}},
        {"Enter up the path", byEnter, Ui(start_.filename()), start_, {"a", "c", "out"}},
    };
    for (const auto& step : steps) {
        step.open(step.entry);
        ExpectOpen(step.folder, step.subfolders, step.how);
        EXPECT_TRUE(forms_.Form5()->isVisible()) << step.how;
    }
    EXPECT_TRUE(boxes_.errors.isEmpty());
    EXPECT_EQ(PathField()->text(), QStringLiteral("out\\"));
}

TEST_F(FolderChooserTest, AnAccentedFolderChosenIsAnOutboxThatReceivesSends) {
    const fs::path outbox = start_ / fs::u8path("Kimenő");
    fs::create_directory(outbox);
    WriteBytes((outbox / "outbox.$$$").string(), "");
    // Down and up again, so that the list shows the new folder.
    DoubleClick("a");
    DoubleClick(Ui(start_.filename()));
    DoubleClick(QStringLiteral("Kimenő"));
    Click(Find<QPushButton>(forms_.Form5(), "Button1"));
    Click(OutboxButton("Button1"));
    EXPECT_FALSE(forms_.Form2->isVisible());
    EXPECT_TRUE(boxes_.errors.isEmpty());

    SendFromMainWindow();
    EXPECT_EQ(boxes_.messages, QStringList{kSent});
    EXPECT_TRUE(fs::exists(outbox / (forms_.Settings.StationName + "1.txt")));
}

TEST_F(FolderChooserTest, ASingleClickOnlyHighlightsAndOkTakesTheOpenFolder) {
    DoubleClick("a");
    SingleClick("b");
    ASSERT_NE(list_->currentItem(), nullptr);
    EXPECT_EQ(list_->currentItem()->text(), QStringLiteral("b"));
    EXPECT_EQ(fs::current_path(), start_ / "a");
    EXPECT_EQ(list_->Directory(), Ui(start_ / "a"));
    EXPECT_EQ(Entries(), ListFor(start_ / "a", {"b"}));

    Click(Find<QPushButton>(forms_.Form5(), "Button1"));
    EXPECT_EQ(PathField()->text(), QDir::toNativeSeparators(Ui(start_ / "a")));
}

TEST_F(FolderChooserTest, ClosingGoesBackToTheStartDirectoryWhereTheWorkingFilesStay) {
    struct Case {
        const char* name;
        std::function<void()> closeChooser;
        bool takesFolder;  // OK hands the open folder to the outbox window; the title bar does not
        const char* outboxButton;  // what the user then presses in the outbox window
        bool stores;
    };
    const auto chooserOk = [this] { Click(Find<QPushButton>(forms_.Form5(), "Button1")); };
    const auto chooserTitleBar = [this] {
        forms_.Form5()->close();
        Settle();
    };
    const Case cases[] = {
        {"OK, then OK", chooserOk, true, "Button1", true},
        {"title bar, then OK", chooserTitleBar, false, "Button1", true},
        {"OK, then Mégse", chooserOk, true, "Button2", false},
    };
    for (const auto& c : cases) {
        // Every case from a fresh start, with the chooser open on the start directory.
        StartOver();
        const fs::path chosen = start_ / "a" / "b";
        const QString chosenText = QDir::toNativeSeparators(Ui(chosen));
        DoubleClick("a");
        Enter("b");
        ASSERT_EQ(fs::current_path(), chosen) << c.name;

        c.closeChooser();
        EXPECT_FALSE(forms_.Form5()->isVisible()) << c.name;
        EXPECT_TRUE(forms_.Form2->isVisible()) << c.name;
        EXPECT_EQ(fs::current_path(), start_) << c.name;
        EXPECT_EQ(PathField()->text(), c.takesFolder ? chosenText : QStringLiteral("out\\")) << c.name;

        Click(OutboxButton(c.outboxButton));
        EXPECT_FALSE(forms_.Form2->isVisible()) << c.name;
        const std::string line1 = !c.stores ? "out" : c.takesFolder ? chosenText.toStdString() + "\\" : "out\\";
        EXPECT_EQ(ReadText("sendcfg.txt"), line1 + "\r\n0\r\n") << c.name;
        EXPECT_FALSE(Exists((chosen / "sendcfg.txt").string())) << c.name;

        // The chooser opens again where it was left, whatever the field holds by now.
        OpenByMenu();
        Retype(QStringLiteral("something else"));
        OpenChooser();
        EXPECT_EQ(list_->Directory(), Ui(chosen)) << c.name;
        EXPECT_EQ(Entries(), ListFor(chosen, {})) << c.name;
        forms_.Form5()->close();
        Settle();
        EXPECT_EQ(fs::current_path(), start_) << c.name;
        EXPECT_TRUE(boxes_.errors.isEmpty()) << c.name;
    }

    // The last run kept "out\": a send after all that browsing still finds its files from the start directory.
    Click(OutboxButton("Button2"));
    SendFromMainWindow();
    EXPECT_EQ(boxes_.messages, QStringList{kSent});
    EXPECT_TRUE(Exists((start_ / OutboxFile(1)).string()));
    EXPECT_EQ(ReadBytes((start_ / "sendcfg.txt").string()), "out\\\r\n1\r\n");
}

TEST_F(FolderChooserTest, AFolderThatCannotBeEnteredIsReportedAndTheListStays) {
    DoubleClick("a");
    const std::pair<const char*, std::function<void()>> tries[] = {
        {"double-click", [this] { DoubleClick("b"); }},
        {"Enter", [this] { Enter("b"); }},
    };
    // Taken away by someone else after the list was shown.
    fs::remove(start_ / "a" / "b");
    for (const auto& [how, open] : tries) {
        boxes_.errors.clear();
        open();
        EXPECT_EQ(boxes_.errors.size(), 1) << how;
        EXPECT_TRUE(boxes_.messages.isEmpty()) << how;
        EXPECT_TRUE(forms_.Form5()->isVisible()) << how;
        EXPECT_EQ(fs::current_path(), start_ / "a") << how;
        EXPECT_EQ(list_->Directory(), Ui(start_ / "a")) << how;
    }

    // The list still works from its folder, and OK hands over the folder that stayed open.
    DoubleClick(Ui(start_.filename()));
    ExpectOpen(start_, {"a", "c", "out"}, "after the failures");
    Click(Find<QPushButton>(forms_.Form5(), "Button1"));
    EXPECT_EQ(PathField()->text(), QDir::toNativeSeparators(Ui(start_)));
}

TEST_F(FolderChooserTest, TheErrorNamesAnAccentedFolderAsTheUserSeesIt) {
    fs::create_directory(start_ / "a" / "őszi mappa");
    DoubleClick("a");
    fs::remove(start_ / "a" / "őszi mappa");
    DoubleClick(QStringLiteral("őszi mappa"));
    ASSERT_EQ(boxes_.errors.size(), 1);
    EXPECT_TRUE(boxes_.errors[0].contains(QStringLiteral("őszi mappa"))) << boxes_.errors[0].toStdString();
}

TEST_F(FolderChooserTest, AStartDirectoryThatIsGoneWhenClosingIsReported) {
    DoubleClick("a");
    const fs::path moved = start_.string() + "-moved";
    fs::rename(start_, moved);
    forms_.Form5()->close();
    Settle();
    EXPECT_EQ(boxes_.errors.size(), 1);
    fs::rename(moved, start_);
}

#ifndef _WIN32
class FolderNamesTest : public OutboxTestBase {};

// Where "/" separates, "\" is an ordinary character of a folder's name. Taken for a separator, it would
// lead into another folder; here that folder exists, so that nothing would be reported.
TEST_F(FolderNamesTest, ABackslashInAFolderNameIsPartOfTheName) {
    const fs::path outer = fs::current_path();
    const fs::path start = outer / "x\\y";
    fs::create_directories(outer / "x" / "y" / "p" / "q");
    fs::create_directories(start / "p\\q");
    fs::current_path(start);
    WriteBytes("sendcfg.txt", "out\r\n0\r\n");
    Start();
    OpenByMenu();
    Click(OutboxButton("Button3"));
    auto* list = Find<DirectoryListBox>(forms_.Form5(), "DirectoryListBox1");
    const QList<QListWidgetItem*> found = list->findItems(QStringLiteral("p\\q"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    list->setCurrentItem(found.front());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(fs::current_path(), start / "p\\q");
    EXPECT_EQ(list->Directory(), QString::fromStdString((start / "p\\q").string()));

    forms_.Form5()->close();
    Settle();
    EXPECT_EQ(fs::current_path(), start);
    Click(OutboxButton("Button1"));
    EXPECT_EQ(ReadBytes((start / "sendcfg.txt").string()), "out\\\r\n0\r\n");
    EXPECT_FALSE(Exists((outer / "x" / "y" / "sendcfg.txt").string()));
    EXPECT_TRUE(boxes_.errors.isEmpty());
}
#endif

TEST_F(OutboxWindowTest, BuiltAloneItAsksAtAFirstStartAndTakesTheFolderHandedBack) {
    dispatch::DispatchSettings settings;
    settings.OutboxDir = "old\\";
    settings.MessageCounter = 7;
    TForm2 outbox(nullptr, settings);
    // A stand-in for the folder chooser, wired as the program wires the real one.
    QObject::connect(&outbox, &TForm2::FolderChooserRequested, [&outbox] { outbox.SetPath(QStringLiteral("out")); });
    outbox.FormCreate();
    Settle();
    EXPECT_EQ(boxes_.messages, QStringList{kAskForOutbox});
    ASSERT_TRUE(outbox.isVisible());
    EXPECT_EQ(Find<QLineEdit>(&outbox, "Edit1")->text(), QStringLiteral("old\\"));

    Click(Find<QPushButton>(&outbox, "Button3"));
    EXPECT_EQ(Find<QLineEdit>(&outbox, "Edit1")->text(), QStringLiteral("out"));
    Click(Find<QPushButton>(&outbox, "Button1"));
    EXPECT_FALSE(outbox.isVisible());
    EXPECT_EQ(settings.OutboxDir, "out\\");
    EXPECT_EQ(ReadText("sendcfg.txt"), "out\\\r\n7\r\n");
    EXPECT_TRUE(boxes_.errors.isEmpty());
}

}  // namespace
}  // namespace vornik::ui
