#pragma once

#include "support/start_dir.h"
#include "ui/forms.h"
#include "ui/message_boxes.h"

#include <QString>
#include <QWidget>
#include <QStringList>

#include <deque>

namespace vornik::ui {

// Answers the program's boxes in place of a user and remembers what they said.
class FakeBoxes : public MessageBoxes {
public:
    void ShowMessage(QWidget*, const QString& text) override { messages << text; }
    bool Confirm(QWidget*, const QString& text) override {
        questions << text;
        if (answers.empty()) return false;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void ShowError(QWidget*, const QString& text) override { errors << text; }

    QStringList messages;
    QStringList questions;
    QStringList errors;
    std::deque<bool> answers;
};

// A start directory with a ready outbox "out\", and the program's windows created in it by `Start()`. A
// window may also be built alone, by the test, in the same start directory.
class UiTest : public test::StartDirTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // What every test of a fixture begins with, in its new start directory: SetUp runs it, and StartOver.
    virtual void PrepareRun() {}

    // Creates the eight windows, as the program's start does, and shows the main window.
    void Start();
    // Ends the program's windows; the next Start() is the next start in the same start directory.
    void EndProgram();
    // Ends the program and begins anew in a new start directory, as the test itself began (PrepareRun
    // included), with nothing planted and no box answered yet: for the cases of a table that each need a
    // first start.
    void StartOver();

    template <typename T>
    T* Find(QWidget* window, const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Clicks a button (or any widget) in its middle, as the mouse does.
    static void Click(QWidget* widget);
    // Types `text` into the widget with the keyboard.
    static void Type(QWidget* widget, const QString& text);
    // Lets queued events run.
    static void Settle();

    // Writes store bytes given as UTF-8 text, converted to Windows-1250.
    static void WriteText(const std::string& name, const std::string& utf8);
    // A file's bytes as UTF-8.
    static std::string ReadText(const std::string& name);

    FakeBoxes boxes_;
    Forms forms_;
};

}  // namespace vornik::ui
