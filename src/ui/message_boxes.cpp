#include "ui/message_boxes.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

namespace vornik::ui {

namespace {

// The boxes bear the application's title, as every box of the platform does by default.
QString Title() { return QApplication::applicationDisplayName(); }

// Runs a box. Its text stands a little lower than Qt puts it: the accents of a capital letter in the first
// line ("Üzenetek", "Érvénytelen") reach above the font's ascent and would be cut off at the label's top
// edge. The text is plain, not selectable, as in the platform's boxes; only then does the label keep a
// margin above it.
int Run(QMessageBox& box) {
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setContentsMargins(0, 2, 0, 0);
    }
    return box.exec();
}

class QtMessageBoxes final : public MessageBoxes {
public:
    void ShowMessage(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, Title(), text, QMessageBox::Ok, parent);
        Run(box);
    }
    bool Confirm(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Question, Title(), text, QMessageBox::Yes | QMessageBox::No, parent);
        box.setDefaultButton(QMessageBox::Yes);
        return Run(box) == QMessageBox::Yes;
    }
    void ShowError(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, parent);
        Run(box);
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
