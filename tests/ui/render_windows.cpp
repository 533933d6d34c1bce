// Renders each of the program's eight windows, with realistic content, to a PNG file, so that anyone can
// look at them without a display: render-windows [OUTPUT_DIR] (default: "windows" in the current directory).
#include "platform/clock.h"
#include "store/cp1250.h"
#include "ui/folder_chooser.h"
#include "ui/forms.h"
#include "ui/groups_window.h"
#include "ui/info_window.h"
#include "ui/item_viewer.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/outbox_window.h"
#include "ui/phonebook_window.h"
#include "ui/sent_list_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>

namespace {

using namespace vornik;

// Message boxes that never wait for a click: messages vanish, every question gets "no", and errors
// are printed to stderr.
class SilentBoxes : public ui::MessageBoxes {
    void ShowMessage(QWidget*, const QString&) override {}
    bool Confirm(QWidget*, const QString&) override { return false; }
    void ShowError(QWidget*, const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

// Converts the UTF-8 text to CP1250 and writes it in binary mode, so the CRLF line ends reach the
// file unchanged.
void Write(const QString& name, const char* utf8) {
    std::ofstream out(name.toStdString(), std::ios::binary);
    out << store::Cp1250FromUtf8(utf8).value();
}

// A start directory as an office would have it after a few weeks of use.
void FillStartDir() {
    QDir().mkdir(QStringLiteral("outbox"));
    Write(QStringLiteral("outbox/outbox.$$$"), "");
    // Names, with a trailing backslash, the outbox directory made above.
    Write(QStringLiteral("sendcfg.txt"), "outbox\\\r\n41\r\n");
    Write(QStringLiteral("phbook.txt"),
          "Kovács Ádám;+36301234567\r\nNagy Éva;+36209876543\r\nSzabó Ödön;0612345678\r\nTóth Zsuzsa;+36705551234\r\n"
          "Horváth Béla;+36301112233\r\nKiss Anna;+36204445566\r\nVarga Péter;+36307778899\r\nMolnár Ildikó;+36201239876\r\n"
          "Farkas Gábor;+36309871234\r\nBalogh Réka;+36705559876\r\n");
    Write(QStringLiteral("grpnames.grp"), "Vezetok\r\nRaktar\r\n");
    Write(QStringLiteral("Vezetok.grp"), "Kovács Ádám;+36301234567\r\nNagy Éva;+36209876543\r\nTóth Zsuzsa;+36705551234\r\n");
    Write(QStringLiteral("Raktar.grp"), "Szabó Ödön;0612345678\r\nVarga Péter;+36307778899\r\n");
    // The log's name is the clock's day set in main, in the short date format set there with its
    // dots dropped, as the sent list looks for it.
    Write(QStringLiteral("sent20261215.txt"),
          "8:02:11; Kovács Ádám;+36301234567; Jó reggelt! A mai értekezlet 10-kor kezdődik.\r\n"
          "9:15:40; ;+36209990000; Kérem, hívjon vissza.\r\n"
          "11:30:05; Vezetok; ; Holnap 9-kor megbeszélés a nagy tárgyalóban. Kérem, hozzák a negyedéves "
          "számokat és a jövő évi tervezet első változatát is, hogy mindenki előre átnézhesse.\r\n"
          "14:47:59; Tóth Zsuzsa;+36705551234; Az anyagot elküldtem e-mailben.\r\n");
}

// Picks the entry of a list view, as a click does.
void Select(QWidget* window, const char* list, int row) {
    auto* view = window->findChild<QAbstractItemView*>(QString::fromLatin1(list));
    // Moves the current index and the selection directly, without mouse events.
    view->selectionModel()->setCurrentIndex(view->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

bool Save(QWidget* window, const QDir& out, const char* name) {
    window->show();
    // processEvents lets the shown window lay out and paint before grab copies it.
    QApplication::processEvents();
    const QString file = out.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    const bool saved = window->grab().save(file);
    // Each window reports "wrote" or "FAILED" with its path on stdout.
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(file));
    window->hide();
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    // With no platform chosen the offscreen one is used, so no display is needed; a
    // QT_QPA_PLATFORM already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Resolved against the directory the tool starts in, before setCurrent below moves into the
    // temporary start directory.
    const QDir out(QDir::current().absoluteFilePath(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("windows")));
    QDir().mkpath(out.path());

    QTemporaryDir startDir;
    // Exit code 1 if the temporary directory cannot be made or entered.
    if (!startDir.isValid() || !QDir::setCurrent(startDir.path())) return 1;
    FillStartDir();
    // Fixed formats and a fixed clock make the sent log written above today's log and give the
    // same pictures on every run.
    platform::SetLocaleFormatsForTesting(platform::LocaleFormats{"yyyy.MM.dd.", "H:mm:ss", "de.", "du."});
    platform::SetClockForTesting([] { return platform::DateTime{2026, 12, 15, 15, 0, 0}; });

    SilentBoxes boxes;
    // Installed before the forms are built, so no dialog during the run waits for a click.
    ui::SetMessageBoxesForTesting(&boxes);
    ui::PrepareApplication();
    ui::Forms forms;
    ui::CreateForms(forms);

    // The main window in the middle of writing a message to a picked contact.
    auto* combo = forms.Form1->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    // ComboBox1Click is called after setting the index, as a user's pick would trigger it.
    combo->setCurrentIndex(4);
    forms.Form1->ComboBox1Click();
    forms.Form1->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
        ->setPlainText(QStringLiteral("Holnap 9-kor megbeszélés a nagy tárgyalóban. Kérem, hozzák a negyedéves számokat!"));
    bool ok = Save(forms.Form1, out, "Form1-main");

    forms.Form2->ShowModeless();
    ok &= Save(forms.Form2, out, "Form2-outbox");

    // Today's log, with its third line picked and shown in full.
    forms.Form3()->ShowModal();
    // Each log line is followed by a " " separator row, so rows 0, 2 and 4 hold the first three
    // lines and row 4 is the third.
    Select(forms.Form3(), "ListBox1", 4);
    // Opens the viewer on that line; the viewer is saved before the list behind it.
    forms.Form3()->ListBox1DblClick();
    ok &= Save(forms.Form4(), out, "Form4-item-viewer");
    ok &= Save(forms.Form3(), out, "Form3-sent-list");
    forms.Form3()->close();

    ok &= Save(forms.Form5(), out, "Form5-folder-chooser");

    // A new contact being typed in.
    forms.Form6->ShowModal();
    Select(forms.Form6, "ListBox1", 2);
    forms.Form6->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("Szűcs Gergő"));
    forms.Form6->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("+36 30 246 8101"));
    ok &= Save(forms.Form6, out, "Form6-phonebook");
    forms.Form6->close();

    // A group picked, with its members.
    forms.Form7()->ShowModal();
    auto* groups = forms.Form7()->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    groups->setCurrentIndex(1);
    // As with the main combo, the handler is called with the index just set.
    forms.Form7()->ComboBox1Select(1);
    Select(forms.Form7(), "ListBox1", 5);
    ok &= Save(forms.Form7(), out, "Form7-groups");
    forms.Form7()->close();

    ok &= Save(forms.Form8(), out, "Form8-info");

    // Removed before boxes goes out of scope at the end of main.
    ui::SetMessageBoxesForTesting(nullptr);
    delete forms.Form1;
    // Leaves the temporary start directory before startDir removes it on destruction.
    QDir::setCurrent(out.path());
    // Exit code 1 when any window failed to save.
    return ok ? 0 : 1;
}
