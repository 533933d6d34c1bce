#include "ui/form.h"

#include "ui/look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

namespace vornik::ui {

void CenterOn(QWidget* window, const QRect& area) {
    const QSize size = window->frameGeometry().size();
    window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

QRect DesktopArea(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

Form::Form(QWidget* owner, const QString& objectName, const QString& caption, QSize clientSize, Placement placement)
    : QDialog(owner), owner_(owner), placement_(placement) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setFont(FormFont());
    setFixedSize(clientSize);
    // A plain window with a close box, as the platform's default window has; no help button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
}

void Form::PlaceOnFirstShowing() {
    if (placed_) return;
    placed_ = true;
    if (placement_ == Placement::OwnerFormCenter && owner_ != nullptr && owner_->isVisible()) {
        CenterOn(this, owner_->frameGeometry());
    } else {
        CenterOn(this, DesktopArea(this));
    }
}

void Form::ShowModal() {
    QWidget* active = QApplication::activeWindow();
    returnTo_ = active != this ? active : nullptr;
    PlaceOnFirstShowing();
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

void Form::ShowModeless() {
    returnTo_ = nullptr;
    PlaceOnFirstShowing();
    setWindowModality(Qt::NonModal);
    show();
    raise();
    activateWindow();
}

void Form::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    if (!focused_ && firstControl_ != nullptr) {
        focused_ = true;
        firstControl_->setFocus(Qt::ActiveWindowFocusReason);
    }
    FormShow();
}

void Form::closeEvent(QCloseEvent* event) {
    if (!FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // Qt would hand the activation to the owner; the window that opened this one is the one to go back to.
    if (returnTo_) {
        QTimer::singleShot(0, returnTo_, [window = returnTo_] {
            if (window && window->isVisible()) {
                window->raise();
                window->activateWindow();
            }
        });
    }
}

void Form::keyPressEvent(QKeyEvent* event) {
    // Escape closes nothing here: none of the windows has a cancel button bound to it.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    // Enter presses only a button that has the focus; nothing is a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget())) button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Form::reject() {
    // A dialog's own "reject" (from the window system) is a close like any other: it goes through FormClose.
    close();
}

}  // namespace vornik::ui
