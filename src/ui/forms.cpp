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

void PreloadPhonebook(Forms& forms) {
    forms.Phonebook = std::async(std::launch::async, [] {
        PreloadedPhonebook preloaded;
        try {
            store::LoadPhonebook(preloaded.Contacts);
        } catch (...) {
            // Shown where the main window's creation would have shown it, with the lines read before it.
            preloaded.Failure = std::current_exception();
        }
        return preloaded;
    });
}

TForm3* Forms::Form3() {
    if (form3_ == nullptr) {
        form3_ = new TForm3(Form1);
        QObject::connect(form3_, &TForm3::ItemOpened, Form1, [this](const QString& item) { Form4()->ShowItem(item); });
    }
    return form3_;
}

TForm4* Forms::Form4() {
    if (form4_ == nullptr) form4_ = new TForm4(Form1);
    return form4_;
}

TForm5* Forms::Form5() {
    if (form5_ == nullptr) {
        form5_ = new TForm5(Form1, Settings);
        QObject::connect(form5_, &TForm5::FolderChosen, Form2, &TForm2::SetPath);
    }
    return form5_;
}

TForm7* Forms::Form7() {
    if (form7_ == nullptr) {
        form7_ = new TForm7(Form1, Form6->Contacts());
        form7_->FormCreate(std::move(groupNames_));
        QObject::connect(form7_, &TForm7::Closing, Form1, [main = Form1](const store::GroupList& groupNames) {
            main->RecipientSourceClosed(RecipientSource::Groups, groupNames);
        });
    }
    return form7_;
}

TForm8* Forms::Form8() {
    if (form8_ == nullptr) form8_ = new TForm8(Form1);
    return form8_;
}

void CreateForms(Forms& forms) {
    // The windows of the start are made first, and the creation handlers then run in the order of start-up,
    // each seeing what those before it did: no window's making depends on a handler, and so the windows are
    // built while a phonebook read ahead is still being read.
    auto* main = new TForm1(forms.Settings);
    forms.Form1 = main;
    auto* outbox = new TForm2(main, forms.Settings);
    forms.Form2 = outbox;
    auto* phonebook = new TForm6(main);
    forms.Form6 = phonebook;

    // The phonebook into the recipient list, and the settings.
    if (forms.Phonebook.valid()) {
        main->FormCreate([&forms](store::ContactList& contacts) {
            PreloadedPhonebook preloaded = forms.Phonebook.get();
            contacts = std::move(preloaded.Contacts);
            if (preloaded.Failure) std::rethrow_exception(preloaded.Failure);
        });
    } else {
        main->FormCreate();
    }
    outbox->FormCreate();  // on a first start, asks for the outbox and shows the main window and itself
    // The main window has just loaded the phonebook and is not in group mode yet.
    phonebook->FormCreate(main->RecipientList());
    // The group index, read (and made, when there is none) for the groups window when it is made; a failure
    // shows now, and the window then starts with the lines read before it.
    forms.groupNames_ = TForm7::ReadGroupIndex(main);

    // Connected once the windows of the start exist, yet in time: no window takes input before start-up is
    // over (the first-start question comes before any window is on screen).
    QObject::connect(main, &TForm1::OutboxRequested, outbox, &Form::ShowModeless);
    QObject::connect(main, &TForm1::SentListRequested, main, [&forms] { forms.Form3()->ShowModal(); });
    QObject::connect(main, &TForm1::PhonebookRequested, phonebook, &Form::ShowModal);
    QObject::connect(main, &TForm1::GroupsRequested, main, [&forms] { forms.Form7()->ShowModal(); });
    QObject::connect(main, &TForm1::InfoRequested, main, [&forms] { forms.Form8()->ShowModal(); });
    QObject::connect(outbox, &TForm2::FolderChooserRequested, main, [&forms] { forms.Form5()->ShowModal(); });
    QObject::connect(phonebook, &TForm6::Closing, main, [main](const store::ContactList& contacts) {
        main->RecipientSourceClosed(RecipientSource::Phonebook, contacts);
    });
}

}  // namespace vornik::ui
