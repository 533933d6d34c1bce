#include "ui/message_boxes.h"

#include <QApplication>
#include <QMessageBox>

namespace vornik::ui {

namespace {

// The boxes bear the application's title, as every box of the platform does by default.
QString Title() { return QApplication::applicationDisplayName(); }

class QtMessageBoxes final : public MessageBoxes {
public:
    void ShowMessage(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, Title(), text, QMessageBox::Ok, parent);
        box.exec();
    }
    bool Confirm(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Question, Title(), text, QMessageBox::Yes | QMessageBox::No, parent);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }
    void ShowError(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, parent);
        box.exec();
    }
};

MessageBoxes*& TestBoxes() {
    static MessageBoxes* boxes = nullptr;
    return boxes;
}

}  // namespace

MessageBoxes& Boxes() {
    static QtMessageBoxes real;
    return TestBoxes() ? *TestBoxes() : real;
}

void SetMessageBoxesForTesting(MessageBoxes* boxes) { TestBoxes() = boxes; }

}  // namespace vornik::ui
