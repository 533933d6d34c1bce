#pragma once

#include "store/phonebook.h"
#include "ui/form.h"
#include "ui/forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vornik::ui {

class ListBox;
class SortedListModel;

// The phonebook window: adds and deletes contacts, and saves the phonebook when it closes.
class TForm6 : public Form {
    Q_OBJECT
public:
    explicit TForm6(Forms& forms);

    // The contacts, with every change of the run; the groups window offers them as members.
    const store::ContactList& Contacts() const { return phonebook_.Contacts; }

    // The window's event handlers.
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    void FormShow() override;
    bool FormClose() override;

private:
    Forms& forms_;
    store::Phonebook phonebook_;
    SortedListModel* contactModel_;

    ListBox* ListBox1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QLabel* Label1;
    QLabel* Label2;
};

}  // namespace vornik::ui
