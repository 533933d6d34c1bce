#pragma once

#include "store/groups.h"
#include "store/phonebook.h"
#include "ui/form.h"

class QLabel;
class QPushButton;

namespace vornik::ui {

class ListBox;
class ListComboBox;
class SortedListModel;

// The groups window: builds groups from the phonebook's contacts.
class TForm7 : public Form {
    Q_OBJECT
public:
    // `phonebook` is the phonebook window's list, read again at every showing: it stays in place while this
    // window is in use.
    TForm7(QWidget* owner, const store::ContactList& phonebook);
    ~TForm7() override;

    // The group index as the window's creation reads it (and makes it, when there is none): a failure shows
    // over `owner`, and the index then holds the lines read before it. The program's start reads it so, for
    // the window it makes later.
    static store::GroupList ReadGroupIndex(QWidget* owner);

    // The window's event handlers.
    void FormCreate();
    // The creation with the group index as the program's start read it.
    void FormCreate(store::GroupList groupNames);
    void ComboBox1Select(int index);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

signals:
    // The window closes; the group index as it stands now.
    void Closing(const store::GroupList& groups);

protected:
    void FormShow() override;
    bool FormClose() override;

private:
    // The user changed the name by typing, pasting or undoing.
    void NameEdited();
    // Shows the members of the group the name field names, from the file that adding, removing and
    // deleting write.
    void ShowMembersOfNamedGroup();
    std::string NameText() const;
    void SetNameLimit(qsizetype shownLength);

    const store::ContactList& phonebook_;
    store::SortedList contacts_;
    store::GroupList groups_;
    store::MemberList members_;
    SortedListModel* contactModel_;
    SortedListModel* groupModel_;
    SortedListModel* memberModel_;

    ListBox* ListBox1;
    ListBox* ListBox2;
    QPushButton* Button1;
    ListComboBox* ComboBox1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QLabel* Label1;
    QLabel* Label2;
};

}  // namespace vornik::ui
