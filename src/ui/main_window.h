#pragma once

#include "dispatch/outbox.h"
#include "store/sorted_list.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vornik::ui {

class ListComboBox;
class MessageEdit;
class SortedListModel;

// The lists the recipient list is made of, each kept by a window of its own.
enum class RecipientSource { Phonebook, Groups };

// The main window: the recipient, the phone number and the message, sent to one number or to a group. Its
// menu and the sent list button ask for the other windows; whoever built the program shows them.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(dispatch::DispatchSettings& settings);
    ~TForm1() override;

    // The recipient list: the phonebook in single mode, the group names in group mode.
    const store::SortedList& RecipientList() const { return recipients_; }
    void ReplaceRecipientList(store::SortedList list);
    bool GroupMode() const;

    // How the creation handler reads the phonebook into the recipient list: store::LoadPhonebook unless the
    // program read it ahead.
    using PhonebookLoader = std::function<void(store::SortedList&)>;

    // The window's event handlers.
    void FormCreate(const PhonebookLoader& loadPhonebook = {});
    void CheckBox1Click();
    void ComboBox1Click();
    void Button1Click();
    void Button2Click();
    void Outbox1Click();
    void Nevek1Click();
    void Csoportok1Click();
    void Info1Click();

public slots:
    // The window that keeps `source` has closed with `list`: the recipient list takes it when it is the list
    // shown now (the phonebook outside group mode, the group names in it).
    void RecipientSourceClosed(RecipientSource source, const store::SortedList& list);

signals:
    void SentListRequested();
    void OutboxRequested();
    void PhonebookRequested();
    void GroupsRequested();
    void InfoRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // What the message will cost, shown as the user types; in group mode with the group's members.
    void ShowSmsCount();
    // The member count of the group just picked; nothing outside group mode or before a pick.
    void CountGroupMembers();

    dispatch::DispatchSettings& settings_;
    std::optional<int> groupMembers_;
    store::SortedList recipients_;
    SortedListModel* recipientModel_;
    bool placed_ = false;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QCheckBox* CheckBox1;
    ListComboBox* ComboBox1;
    QLineEdit* Edit1;
    MessageEdit* Memo1;
    QPushButton* Button1;
    QPushButton* Button2;
    QLabel* SmsCount;
    QAction* Outbox1;
    QAction* Nevek1;
    QAction* Csoportok1;
    QAction* Info1;
};

}  // namespace vornik::ui
