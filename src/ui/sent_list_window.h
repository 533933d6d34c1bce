#pragma once

#include "ui/form.h"

class QDateEdit;

class QPushButton;

namespace vornik::ui {

class ListBox;
class SentDayModel;

// The sent list: one day's sent log, with a date picker to choose the day. A double-click opens the
// selected item (in the item viewer).
class TForm3 : public Form {
    Q_OBJECT
public:
    explicit TForm3(QWidget* owner);

    // The window's event handlers.
    void Button1Click();
    void ListBox1DblClick();
    void DateTimePicker1CloseUp();
    void DateTimePicker1KeyPress(QChar key);

signals:
    void ItemOpened(const QString& item);

protected:
    void FormShow() override;
    bool FormClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Empties the list, loads the picked day and says so when it has no log.
    void ReloadPickedDay();
    // The picked day's log into the list; false when the day has no log.
    bool AddPickedDay();

    SentDayModel* items_;
    QWidget* calendarPopup_ = nullptr;

    QPushButton* Button1;
    ListBox* ListBox1;
    QDateEdit* DateTimePicker1;
};

}  // namespace vornik::ui
