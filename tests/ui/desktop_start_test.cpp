/*
 * Tests the desktop start. DesktopDataFolder picks the data folder from HOME or an absolute
 * XDG_DATA_HOME. EnterDesktopFolder takes the option out of argc and argv, creates that folder and
 * enters it. ProgramIcon and SetProgramIcon give the built-in icon. The fixture saves both
 * variables in SetUp and puts them back in TearDown, so each test can set or unset them freely.
 * Message boxes go to a fake that records errors.
 */
#include "ui/desktop_start.h"

#include "support/start_dir.h"
#include "ui/ui_fixture.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace vornik::ui {
namespace {

// The start from the desktop: where its folder is, that it is made and entered, and that a start without the
// option keeps the current directory. HOME and XDG_DATA_HOME point into the test's own start directory.
class DesktopStartTest : public test::StartDirTest {
protected:
    // The base SetUp runs first because home_ is built from dir_.
    void SetUp() override {
        test::StartDirTest::SetUp();
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, so TearDown unsets it again instead of setting
            // it to an empty string.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // home_ is only a path here and is not created, so the tests can check whether
        // EnterDesktopFolder makes it.
        home_ = dir_ + "/home";
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        // Error boxes are recorded in boxes_ instead of shown; TearDown clears the hook before
        // boxes_ goes away with the fixture.
        SetMessageBoxesForTesting(&boxes_);
    }
    void TearDown() override {
        SetMessageBoxesForTesting(nullptr);
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        test::StartDirTest::TearDown();
    }

    // Runs EnterDesktopFolder on a command line, as main() hands it over; gives what is left of it.
    bool Enter(std::vector<std::string> args, std::vector<std::string>* left = nullptr) {
        // The pointers point into args' own strings, and a trailing nullptr ends the array as it
        // does in the argv main() receives.
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(args.size());
        // argc and argv are read back after the call, so a removed option shows as a shorter argc,
        // with the rest moved to the front: {"vornik-sender", "--desktop", "--other"} leaves argc
        // 2 and {"vornik-sender", "--other"}.
        const bool entered = EnterDesktopFolder(argc, argv.data());
        if (left) {
            left->assign(argv.begin(), argv.begin() + argc);
            // After the removal the array must still end in nullptr at the new argc.
            EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
        }
        return entered;
    }

    // Only the permission bits are compared, so owner_all means mode 0700 with no group or other
    // bits.
    static fs::perms Permissions(const std::string& path) {
        return fs::status(path).permissions() & fs::perms::mask;
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::string home_;
    FakeBoxes boxes_;
};

TEST_F(DesktopStartTest, TheDataFolderIsInTheUsersShareFolder) {
    // XDG_DATA_HOME is unset, so the folder sits under HOME/.local/share.
    EXPECT_EQ(DesktopDataFolder().toStdString(), home_ + "/.local/share/vornik-sender");
}

TEST_F(DesktopStartTest, TheDataFolderFollowsXdgDataHome) {
    ::setenv("XDG_DATA_HOME", (dir_ + "/data/").c_str(), 1);
    // A trailing slash in the variable still yields a single slash before the folder name.
    EXPECT_EQ(DesktopDataFolder().toStdString(), dir_ + "/data/vornik-sender");
}

TEST_F(DesktopStartTest, ARelativeXdgDataHomeIsIgnored) {
    // The XDG base directory rules: such a value is invalid, and the default holds.
    ::setenv("XDG_DATA_HOME", "data", 1);
    EXPECT_EQ(DesktopDataFolder().toStdString(), home_ + "/.local/share/vornik-sender");
}

TEST_F(DesktopStartTest, WithoutTheOptionTheCurrentDirectoryStays) {
    std::vector<std::string> left;
    EXPECT_TRUE(Enter({"vornik-sender", "--other"}, &left));
    EXPECT_EQ(left, (std::vector<std::string>{"vornik-sender", "--other"}));
    // The working directory stays the start directory the fixture entered.
    EXPECT_EQ(fs::current_path().string(), dir_);
    // Without the option nothing is created, not even HOME.
    EXPECT_FALSE(fs::exists(home_));
    EXPECT_TRUE(boxes_.errors.isEmpty());
}

TEST_F(DesktopStartTest, TheOptionMakesTheFolderForTheUserAloneAndEntersIt) {
    std::vector<std::string> left;
    EXPECT_TRUE(Enter({"vornik-sender", "--desktop", "--other"}, &left));
    EXPECT_EQ(left, (std::vector<std::string>{"vornik-sender", "--other"}));
    const std::string folder = home_ + "/.local/share/vornik-sender";
    EXPECT_EQ(fs::current_path().string(), folder);
    // Each level that the call had to create gets 0700, including HOME itself.
    for (const std::string& made : {home_, home_ + "/.local", home_ + "/.local/share", folder}) {
        EXPECT_EQ(Permissions(made), fs::perms::owner_all) << made;
    }
    EXPECT_TRUE(boxes_.errors.isEmpty());
}

TEST_F(DesktopStartTest, AnExistingFolderKeepsItsFilesAndPermissions) {
    const std::string folder = dir_ + "/data/vornik-sender";
    fs::create_directories(folder);
    // A 0750 folder that already exists must keep its group bits rather than be reset to 0700.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    WriteBytes(folder + "/phbook.txt", "Anna;+36301234567\r\n");
    ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);

    EXPECT_TRUE(Enter({"vornik-sender", "--desktop"}));
    EXPECT_EQ(fs::current_path().string(), folder);
    // The relative path is read from the entered folder, which shows the process really changed
    // directory.
    EXPECT_EQ(ReadBytes("phbook.txt"), "Anna;+36301234567\r\n");
    EXPECT_EQ(Permissions(folder), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_F(DesktopStartTest, AFolderThatCannotBeMadeIsReported) {
    // A file stands where a folder above the data folder should be.
    WriteBytes("data", "");
    ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);

    // A file where a parent folder should be makes creation fail: the call returns false, stays in
    // dir_ and shows exactly one error naming the full target path.
    EXPECT_FALSE(Enter({"vornik-sender", "--desktop"}));
    EXPECT_EQ(fs::current_path().string(), dir_);
    ASSERT_EQ(boxes_.errors.size(), 1);
    EXPECT_TRUE(boxes_.errors[0].contains(QString::fromStdString(dir_ + "/data/vornik-sender")))
        << boxes_.errors[0].toStdString();
}

TEST_F(DesktopStartTest, TheIconIsBuiltInAndReadsAtSixteenPixels) {
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    // Converting to ARGB32 makes pixelColor read the same channels whatever format the pixmap has.
    const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(16, 16));
    // Even that small, the blue bubble, the white letter and the orange arrow are there.
    int blue = 0, white = 0, orange = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Partly transparent pixels are skipped, since antialiasing blends their colours.
            if (c.alpha() < 250) continue;
            if (c.blue() > 150 && c.red() < 80) ++blue;
            if (c.red() > 240 && c.green() > 240 && c.blue() > 240) ++white;
            if (c.red() > 200 && c.green() > 100 && c.green() < 170 && c.blue() < 80) ++orange;
        }
    }
    // Lower bounds only, so small changes in rendering do not break the test.
    EXPECT_GE(blue, 20);
    EXPECT_GE(white, 10);
    EXPECT_GE(orange, 6);

    // SetProgramIcon sets the application window icon and the desktop file name together.
    SetProgramIcon();
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("vornik-sender"));
}

}  // namespace
}  // namespace vornik::ui
