// The program's own start, as vornik-sender makes it in its start directory, ended as soon as it is idle;
// the start-up benchmark runs it in a start directory with a large phonebook.
#include "startup_idle.h"
#include "ui/forms.h"
#include "ui/desktop_start.h"
#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vornik::ui::SetProgramIcon();
    vornik::ui::PrepareApplication();
    vornik::ui::Forms forms;
    vornik::ui::CreateForms(forms);
    if (!forms.Form1->isVisible()) forms.Form1->show();
    vornik::bench::EndWhenIdle();
    return QApplication::exec();
}
