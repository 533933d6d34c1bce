// VornikSender: composes short text messages and hands them to the SMS server's outbox.
#include "ui/forms.h"
#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vornik::ui::PrepareApplication();
    vornik::ui::Forms forms;
    vornik::ui::CreateForms(forms);
    if (!forms.Form1->isVisible()) forms.Form1->show();
    const int code = QApplication::exec();
    delete forms.Form1;
    return code;
}
