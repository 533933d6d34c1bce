#pragma once

#include "ui/form.h"
#include "ui/forms.h"

class QLineEdit;
class QPushButton;

namespace vornik::ui {

// The outbox location window: the outbox directory in an edit field, stored by OK.
class TForm2 : public Form {
    Q_OBJECT
public:
    explicit TForm2(Forms& forms);

    // The folder chooser hands its folder over here.
    void SetPath(const QString& path);

    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    void FormShow() override;

private:
    Forms& forms_;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
};

}  // namespace vornik::ui
