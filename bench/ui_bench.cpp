// The windows with a phonebook of 100,000 contacts: start-up, opening and closing the phonebook and groups
// windows, adding a contact there, completing a typed name and dropping the recipient list down.
#include "fixtures.h"
#include "ui/forms.h"
#include "ui/groups_window.h"
#include "ui/list_combo_box.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/phonebook_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <benchmark/benchmark.h>

#include <fstream>

namespace {

using namespace vornik;

// Every method returns at once and Confirm always answers yes, so no dialog can stop a timed loop
// waiting for input.
class SilentBoxes : public ui::MessageBoxes {
    void ShowMessage(QWidget*, const QString&) override {}
    bool Confirm(QWidget*, const QString&) override { return true; }
    void ShowError(QWidget*, const QString&) override {}
};

// A start directory with a phonebook of `count` contacts, as the program would find it.
struct StartDir {
    // Members are built before the constructor body runs, so this exists before the two files
    // below are written under relative names.
    bench::ScratchStartDir scratch{"vornik-ui-bench"};
    explicit StartDir(int count) {
        bench::WriteLines("phbook.txt", bench::ContactLines(static_cast<std::size_t>(count)));
        // An outbox path line and a counter of 0, each ended by CR LF, in the order
        // LoadDispatchSettings reads them.
        std::ofstream("sendcfg.txt", std::ios::binary) << "outbox\\\r\n0\r\n";
    }
};

// Builds every form and shows Form1. Only Form1 is deleted on destruction.
struct Program {
    ui::Forms forms;
    Program() {
        ui::CreateForms(forms);
        forms.Form1->show();
        // Runs the events that showing the form queued, so their work counts toward the timed
        // construction and not toward a later benchmark.
        QApplication::processEvents();
    }
    ~Program() { delete forms.Form1; }
};

void BM_StartUp(benchmark::State& state) {
    StartDir start(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Each iteration builds and destroys a whole Program, so one measured time covers
        // CreateForms, the first show and the teardown.
        Program program;
        benchmark::DoNotOptimize(program.forms.Form1);
    }
}
BENCHMARK(BM_StartUp)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OpenAndClosePhonebook(benchmark::State& state) {
    StartDir start(static_cast<int>(state.range(0)));
    Program program;
    for (auto _ : state) {
        program.forms.Form1->Nevek1Click();
        QApplication::processEvents();
        program.forms.Form6->close();
    }
}
BENCHMARK(BM_OpenAndClosePhonebook)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OpenAndCloseGroups(benchmark::State& state) {
    StartDir start(static_cast<int>(state.range(0)));
    Program program;
    for (auto _ : state) {
        program.forms.Form1->Csoportok1Click();
        QApplication::processEvents();
        // Form7 is reached through a call here, while Form6 is read as a member.
        program.forms.Form7()->close();
    }
}
BENCHMARK(BM_OpenAndCloseGroups)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AddContactAndClose(benchmark::State& state) {
    StartDir start(static_cast<int>(state.range(0)));
    Program program;
    // Looked up once outside the loop; Form6 already exists because CreateForms made it.
    auto* name = program.forms.Form6->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* phone = program.forms.Form6->findChild<QLineEdit*>(QStringLiteral("Edit2"));
    for (auto _ : state) {
        program.forms.Form1->Nevek1Click();
        name->setText(QStringLiteral("Kovács Ádám"));
        phone->setText(QStringLiteral("+36 30 123 4567"));
        // Both fields were just filled, so each iteration adds the same contact again.
        program.forms.Form6->Button1Click();
        QApplication::processEvents();
        // The close writes the phonebook and hands it to the main window.
        program.forms.Form6->close();
    }
}
BENCHMARK(BM_AddContactAndClose)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CompleteATypedName(benchmark::State& state) {
    StartDir start(static_cast<int>(state.range(0)));
    Program program;
    auto* combo = program.forms.Form1->findChild<ui::ListComboBox*>(QStringLiteral("ComboBox1"));
    for (auto _ : state) {
        // Empties the box first, so each iteration types the same six characters from a blank
        // start.
        combo->ClearText();
        // keyClicks sends one key event per character, so any completion work tied to keystrokes
        // runs six times per iteration.
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("toth e"));
    }
}
BENCHMARK(BM_CompleteATypedName)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DropTheRecipientListDown(benchmark::State& state) {
    StartDir start(static_cast<int>(state.range(0)));
    Program program;
    auto* combo = program.forms.Form1->findChild<ui::ListComboBox*>(QStringLiteral("ComboBox1"));
    for (auto _ : state) {
        combo->showPopup();
        QApplication::processEvents();
        combo->hidePopup();
    }
}
BENCHMARK(BM_DropTheRecipientListDown)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // An explicit platform choice is kept; otherwise offscreen lets the windows run without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::PrepareApplication();
    SilentBoxes boxes;
    // Set before any benchmark runs; boxes lives until main returns, so the pointer stays valid
    // for every run.
    ui::SetMessageBoxesForTesting(&boxes);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
