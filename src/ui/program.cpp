#include "ui/program.h"

#include "ui/desktop_start.h"
#include "ui/forms.h"
#include "ui/main_window.h"

#include <QApplication>

namespace vornik::ui {

int RunProgram(int argc, char** argv, const std::function<void()>& shown) {
    // The phonebook is read on a thread of its own while Qt starts and the windows are made; a start from the
    // desktop reads it once its folder is entered.
    Forms forms;
    const bool fromDesktop = HasDesktopOption(argc, argv);
    if (!fromDesktop) PreloadPhonebook(forms);
    QApplication app(argc, argv);
    SetProgramIcon();
    PrepareApplication();
    if (!EnterDesktopFolder(argc, argv)) return 1;
    if (fromDesktop) PreloadPhonebook(forms);
    CreateForms(forms);
    if (!forms.Form1->isVisible()) forms.Form1->show();
    if (shown) shown();
    const int code = QApplication::exec();
    delete forms.Form1;
    return code;
}

}  // namespace vornik::ui
