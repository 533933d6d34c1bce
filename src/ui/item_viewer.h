#pragma once

#include "ui/form.h"

class QPlainTextEdit;
class QPushButton;

namespace vornik::ui {

// The item viewer: one line of the sent list in full.
class TForm4 : public Form {
    Q_OBJECT
public:
    explicit TForm4(QWidget* owner);

    // The field's text, which stays until the next item is put in.
    void SetItem(const QString& text);
    QString Item() const;

    void Button1Click();

public slots:
    // Puts `item` in and shows it, unless it is a blank line of the log.
    void ShowItem(const QString& item);

private:
    QPlainTextEdit* Memo1;
    QPushButton* Button1;
};

}  // namespace vornik::ui
