#include "ui/groups_window.h"

#include "store/collation.h"
#include "store/text_rules.h"
#include "ui/controls.h"
#include "ui/guard.h"
#include "ui/list_box.h"
#include "ui/list_combo_box.h"
#include "ui/message_boxes.h"
#include "ui/sorted_list_model.h"
#include "ui/text_bridge.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace vornik::ui {

namespace {

// A typed group name is a key of at most this many characters.
constexpr qsizetype kTypedNameLimit = 8;

}  // namespace

TForm7::TForm7(QWidget* owner, const store::ContactList& phonebook)
    : Form(owner, QStringLiteral("Form7"), QStringLiteral("Csoportok karbantartása"), QSize(458, 275),
           Placement::OwnerFormCenter),
      phonebook_(phonebook) {
    contactModel_ = new SortedListModel(contacts_, this);
    groupModel_ = new SortedListModel(groups_, this);
    memberModel_ = new SortedListModel(members_, this);

    Label1 = PlaceLabel(new QLabel(QStringLiteral("Nevek:"), this), "Label1", 8, 8, 34, 13);
    ListBox1 = Place(new ListBox(contactModel_, 13, this), "ListBox1", 8, 29, 177, 188);
    Label2 = PlaceLabel(new QLabel(QStringLiteral("Csoportok:"), this), "Label2", 273, 8, 53, 13);
    ComboBox1 = Place(new ListComboBox(this), "ComboBox1", 273, 29, 176, 21);
    ListBox2 = Place(new ListBox(memberModel_, 13, this), "ListBox2", 273, 56, 176, 161);
    Button1 = Place(new QPushButton(QStringLiteral(">>>"), this), "Button1", 199, 96, 59, 25);
    Button3 = Place(new QPushButton(QStringLiteral("<<<"), this), "Button3", 199, 144, 59, 25);
    Button4 = Place(new QPushButton(QStringLiteral("Csop.Törl."), this), "Button4", 273, 234, 64, 24);
    Button2 = Place(new QPushButton(QStringLiteral("Bezár"), this), "Button2", 384, 234, 65, 24);
    for (QPushButton* button : {Button1, Button2, Button3, Button4}) button->setAutoDefault(false);

    ComboBox1->SetListModel(groupModel_);
    // Typing must name the group typed, not the first one that begins with it.
    ComboBox1->SetAutoComplete(false);
    SetNameLimit(0);

    SetTabOrder({ListBox1, ListBox2, Button1, ComboBox1, Button2, Button3, Button4});
    SetFirstControl(ListBox1);

    connect(ComboBox1, &ListComboBox::EntrySelected, this, [this](int index) { ComboBox1Select(index); });
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, [this] { NameEdited(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
}

std::string TForm7::NameText() const { return ToStore(ComboBox1->lineEdit()->text()); }

void TForm7::SetNameLimit(qsizetype shownLength) {
    // The limit is for typing: an index line written by other means may be longer, and picking it must show
    // it whole, or the field would name another group than the one picked.
    ComboBox1->lineEdit()->setMaxLength(static_cast<int>(std::max(kTypedNameLimit, shownLength)));
}

void TForm7::ShowMembersOfNamedGroup() {
    memberModel_->SetList({});
    Guarded(this, [this] { memberModel_->SetList(store::LoadGroupMembers(store::GroupKey(NameText()))); });
}

TForm7::~TForm7() {
    // A combo box reads its list when it loses the focus, and a window being destroyed takes the focus
    // away only after its lists are gone: hide it while they are still here.
    hide();
}

store::GroupList TForm7::ReadGroupIndex(QWidget* owner) {
    std::vector<std::string> names;
    Guarded(owner, [&names] { store::LoadGroupNames(names); });
    return store::GroupList(names);
}

void TForm7::FormCreate() { FormCreate(ReadGroupIndex(this)); }

void TForm7::FormCreate(store::GroupList groupNames) { groupModel_->SetList(std::move(groupNames)); }

void TForm7::FormShow() {
    contactModel_->SetList(phonebook_);
    ComboBox1->ClearText();
    SetNameLimit(0);
    memberModel_->SetList({});
}

void TForm7::ComboBox1Select(int index) {
    if (index >= 0) {
        const QString entry = ComboBox1->itemText(index);
        SetNameLimit(entry.size());
        if (ComboBox1->lineEdit()->text() != entry) ComboBox1->lineEdit()->setText(entry);
    }
    ShowMembersOfNamedGroup();
}

void TForm7::NameEdited() {
    // A typed name stands for the entry that it equals, letter for letter, and for no other: an entry
    // picked before no longer counts as picked.
    QLineEdit* field = ComboBox1->lineEdit();
    const std::string typed = ToStore(field->text());
    const auto equal = std::lower_bound(groups_.begin(), groups_.end(), typed, store::CollateLess{});
    const int entry = equal == groups_.end() || *equal != typed ? -1 : static_cast<int>(equal - groups_.begin());
    if (ComboBox1->currentIndex() != entry) {
        const int cursor = field->cursorPosition();
        ComboBox1->SelectKeepingText(entry);
        field->setCursorPosition(cursor);
    }
    SetNameLimit(field->text().size());
    ShowMembersOfNamedGroup();
}

void TForm7::Button1Click() {
    Guarded(this, [this] {
        const int contact = ListBox1->SelectedRow();
        if (contact < 0) return;
        if (ComboBox1->lineEdit()->text().isEmpty()) {
            Boxes().ShowMessage(this, QStringLiteral("Kérem, adja meg a csoportnevet!"));
            ComboBox1->setFocus();
            return;
        }
        // A new group's key goes into the list row by row, so that the entry picked in it stays picked.
        store::GroupList created;
        const auto takeCreated = [&] {
            for (std::string_view key : created) groupModel_->Insert(key);
        };
        std::optional<store::AddedMember> added;
        try {
            added = store::AddGroupMember(NameText(), std::string(contacts_.At(static_cast<std::size_t>(contact))),
                                          created);
        } catch (...) {
            takeCreated();
            throw;
        }
        takeCreated();
        // The list already shows the group the name field names; the new member joins it.
        if (added) memberModel_->Insert(contacts_.At(static_cast<std::size_t>(contact)));
    });
}

void TForm7::Button3Click() {
    Guarded(this, [this] {
        const int member = ListBox2->SelectedRow();
        if (member < 0) return;
        memberModel_->RemoveAt(static_cast<std::size_t>(member));
        store::RewriteGroup(NameText(), members_);
    });
}

void TForm7::Button4Click() {
    Guarded(this, [this] {
        const std::string key = store::GroupKey(NameText());
        if (key.empty()) return;
        if (!Boxes().Confirm(this, QStringLiteral("Valóban törölni szeretné a csoportot?"))) return;
        if (!store::DeleteGroup(key)) return;
        const int picked = ComboBox1->currentIndex();
        if (picked >= 0) groupModel_->RemoveAt(static_cast<std::size_t>(picked));
        ComboBox1->ClearText();
        SetNameLimit(0);
        memberModel_->SetList({});
    });
}

void TForm7::Button2Click() { close(); }

bool TForm7::FormClose() {
    emit Closing(groups_);
    return true;
}

}  // namespace vornik::ui
