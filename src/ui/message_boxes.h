#pragma once

#include <QString>

class QWidget;

// Every message, question and error box of the program goes through this, so that tests can answer them.
namespace vornik::ui {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A plain message with one OK button.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // A question with Yes and No; true only for Yes.
    virtual bool Confirm(QWidget* parent, const QString& text) = 0;
    // A failure, with the error icon.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
};

// The boxes in use: the real ones unless a test set others.
MessageBoxes& Boxes();
void SetMessageBoxesForTesting(MessageBoxes* boxes);

}  // namespace vornik::ui
