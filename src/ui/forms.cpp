#include "ui/forms.h"

#include "ui/folder_chooser.h"
#include "ui/groups_window.h"
#include "ui/info_window.h"
#include "ui/item_viewer.h"
#include "ui/look.h"
#include "ui/main_window.h"
#include "ui/outbox_window.h"
#include "ui/phonebook_window.h"
#include "ui/sent_list_window.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vornik::ui {

void PrepareApplication() {
    static QTranslator* translator = nullptr;
    if (translator == nullptr) {
        translator = new QTranslator(qApp);
        if (translator->load(QLocale(QLocale::Hungarian), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QApplication::installTranslator(translator);
        }
    }
    InstallFormFont();
}

void CreateForms(Forms& forms) {
    forms.Form1 = new TForm1(forms);
    forms.Form1->FormCreate();
    forms.Form2 = new TForm2(forms);
    forms.Form2->FormCreate();
    forms.Form3 = new TForm3(forms);
    forms.Form4 = new TForm4(forms);
    forms.Form5 = new TForm5(forms);
    forms.Form6 = new TForm6(forms);
    forms.Form6->FormCreate();
    forms.Form7 = new TForm7(forms);
    forms.Form7->FormCreate();
    forms.Form8 = new TForm8(forms);
}

}  // namespace vornik::ui
