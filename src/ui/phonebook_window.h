#pragma once

#include "store/phonebook.h"
#include "ui/form.h"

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
    explicit TForm6(QWidget* owner);

    // The contacts, with every change of the run; the groups window offers them as members. The list stays
    // in one place for the window's life.
    const store::ContactList& Contacts() const { return phonebook_.Contacts; }

    // The window's event handlers. The phonebook comes as it was loaded at start-up.
    void FormCreate(const store::ContactList& contacts);
    void Button1Click();
    void Button2Click();
    void Button3Click();

signals:
    // The window closes with its contacts saved.
    void Closing(const store::ContactList& contacts);

protected:
    void FormShow() override;
    bool FormClose() override;

private:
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
