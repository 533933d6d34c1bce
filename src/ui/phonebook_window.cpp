/*
 * Shows the phonebook's contacts in a list and lets the user add a name with a number, delete the
 * selected entry and close the window. The model reads phonebook_.Contacts in place, so
 * FormCreate's SetList fills the window's own phonebook. Every add or delete goes through
 * contactModel_->Change, which resets the list view even when the store call throws. FormShow
 * clears the modified flag, and FormClose saves the phonebook and then emits Closing with the
 * saved contacts.
 */
#include "ui/phonebook_window.h"

#include "ui/controls.h"
#include "ui/fields.h"
#include "ui/guard.h"
#include "ui/list_box.h"
#include "ui/message_boxes.h"
#include "ui/sorted_list_model.h"
#include "ui/text_bridge.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vornik::ui {

TForm6::TForm6(QWidget* owner)
    : Form(owner, QStringLiteral("Form6"), QStringLiteral("Névjegyzék"), QSize(350, 213), Placement::OwnerFormCenter) {
    // phonebook_ is declared before contactModel_, so it is built first; the model keeps a
    // reference to its Contacts for the window's life.
    contactModel_ = new SortedListModel(phonebook_.Contacts, this);

    ListBox1 = Place(new ListBox(contactModel_, 13, this), "ListBox1", 8, 16, 177, 145);
    Label1 = PlaceLabel(new QLabel(QStringLiteral("Új név:"), this), "Label1", 216, 16, 35, 13);
    Edit1 = Place(new QLineEdit(this), "Edit1", 216, 35, 121, 21);
    Label2 = PlaceLabel(new QLabel(QStringLiteral("Telefonszám:"), this), "Label2", 216, 64, 64, 13);
    Edit2 = Place(new QLineEdit(this), "Edit2", 216, 83, 121, 21);
    Button1 = Place(new QPushButton(QStringLiteral("Hozzáad"), this), "Button1", 262, 123, 75, 25);
    Button2 = Place(new QPushButton(QStringLiteral("Töröl"), this), "Button2", 8, 180, 75, 25);
    Button3 = Place(new QPushButton(QStringLiteral("Bezár"), this), "Button3", 262, 180, 75, 25);
    // With auto-default off, a button does not become the default just by taking focus, so Enter
    // in a field does not press it.
    for (QPushButton* button : {Button1, Button2, Button3}) button->setAutoDefault(false);
    KeepRepresentable(Edit1);
    KeepRepresentable(Edit2);

    SetTabOrder({ListBox1, Edit1, Edit2, Button1, Button2, Button3});
    SetFirstControl(ListBox1);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
}

void TForm6::FormCreate(const store::ContactList& contacts) { contactModel_->SetList(contacts); }

void TForm6::FormShow() { phonebook_.PhonebookModified = false; }

void TForm6::Button1Click() {
    Guarded(this, [this] {
        // Read before the change, because the model reset drops the selection. Example: with entry
        // B at row 2, adding A puts a new row before it, At(2) no longer reads B, and row 3 is
        // selected. Adding C leaves At(2) as B, so row 2 stays selected.
        const int selected = ListBox1->SelectedRow();
        const std::string selectedEntry =
            selected >= 0 ? std::string(Contacts().At(static_cast<std::size_t>(selected))) : std::string();
        bool added = false;
        contactModel_->Change([&](store::SortedList&) {
            added = store::AddContact(phonebook_, ToStore(Edit1->text()), ToStore(Edit2->text()));
        });
        // The list view forgets its selection when the list changes; the entry picked before stays picked,
        // one row further down when the new entry went before it.
        if (selected >= 0) {
            const bool shifted = added && Contacts().At(static_cast<std::size_t>(selected)) != selectedEntry;
            ListBox1->SelectRow(shifted ? selected + 1 : selected);
        }
        // A refused entry stays in the fields so that it can be corrected.
        if (!added) return;
        Edit1->clear();
        Edit2->clear();
    });
}

void TForm6::Button2Click() {
    Guarded(this, [this] {
        const int row = ListBox1->SelectedRow();
        if (row < 0) return;
        if (!Boxes().Confirm(this, QStringLiteral("Valóban törölni szeretné?"))) return;
        // The view's row is the store index, since the model shows list_ in its own order.
        contactModel_->Change(
            [&](store::SortedList&) { store::DeleteContact(phonebook_, static_cast<std::size_t>(row)); });
    });
}

void TForm6::Button3Click() { close(); }

bool TForm6::FormClose() {
    // A failed save keeps the window open with the change still pending, so that the next close tries again.
    return Guarded(this, [this] {
        store::SavePhonebook(phonebook_);
        // Reached only when the save returned without throwing.
        emit Closing(phonebook_.Contacts);
    });
}

}  // namespace vornik::ui
