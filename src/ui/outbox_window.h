#pragma once

#include "dispatch/outbox.h"
#include "ui/form.h"

class QLineEdit;
class QPushButton;

namespace vornik::ui {

// The outbox location window: the outbox directory in an edit field, stored by OK. "..." asks for the
// folder chooser, which hands its folder back through SetPath.
class TForm2 : public Form {
    Q_OBJECT
public:
    TForm2(QWidget* owner, dispatch::DispatchSettings& settings);

    // The folder chooser hands its folder over here.
    void SetPath(const QString& path);

    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();

signals:
    void FolderChooserRequested();

protected:
    void FormShow() override;

private:
    dispatch::DispatchSettings& settings_;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
};

}  // namespace vornik::ui
