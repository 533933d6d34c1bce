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

void CreateForms(Forms& forms) {
    // In the order of start-up, each creation handler running as its window is created, so that each sees
    // what those before it did.
    auto* main = new TForm1(forms.Settings);
    forms.Form1 = main;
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
    auto* outbox = new TForm2(main, forms.Settings);
    forms.Form2 = outbox;
    outbox->FormCreate();  // on a first start, asks for the outbox and shows the main window and itself
    auto* sentList = new TForm3(main);
    forms.Form3 = sentList;
    auto* itemViewer = new TForm4(main);
    forms.Form4 = itemViewer;
    auto* chooser = new TForm5(main, forms.Settings);
    forms.Form5 = chooser;
    auto* phonebook = new TForm6(main);
    forms.Form6 = phonebook;
    // The main window has just loaded the phonebook and is not in group mode yet.
    phonebook->FormCreate(main->RecipientList());
    auto* groups = new TForm7(main, phonebook->Contacts());
    forms.Form7 = groups;
    groups->FormCreate();  // the group index
    auto* info = new TForm8(main);
    forms.Form8 = info;

    // Connected once all exist, yet in time: no window takes input before start-up is over (the first-start
    // question comes before any window is on screen).
    QObject::connect(main, &TForm1::OutboxRequested, outbox, &Form::ShowModeless);
    QObject::connect(main, &TForm1::SentListRequested, sentList, &Form::ShowModal);
    QObject::connect(main, &TForm1::PhonebookRequested, phonebook, &Form::ShowModal);
    QObject::connect(main, &TForm1::GroupsRequested, groups, &Form::ShowModal);
    QObject::connect(main, &TForm1::InfoRequested, info, &Form::ShowModal);
    QObject::connect(outbox, &TForm2::FolderChooserRequested, chooser, &Form::ShowModal);
    QObject::connect(chooser, &TForm5::FolderChosen, outbox, &TForm2::SetPath);
    QObject::connect(sentList, &TForm3::ItemOpened, itemViewer, &TForm4::ShowItem);
    QObject::connect(phonebook, &TForm6::Closing, main, [main](const store::ContactList& contacts) {
        main->RecipientSourceClosed(RecipientSource::Phonebook, contacts);
    });
    QObject::connect(groups, &TForm7::Closing, main, [main](const store::GroupList& groupNames) {
        main->RecipientSourceClosed(RecipientSource::Groups, groupNames);
    });
}

}  // namespace vornik::ui
