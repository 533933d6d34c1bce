#pragma once

#include <QDialog>
#include <QPointer>

class QMainWindow;

// What every window but the main one shares: a fixed client area, the common font, its place when first
// shown (centred on the desktop or over the main window; afterwards wherever it was left), the focus on its
// first control at its first activation, and closing that only hides it.
namespace vornik::ui {

enum class Placement { DesktopCenter, OwnerFormCenter };

// Centres `window` on `area` (the desktop's, or another window's frame).
void CenterOn(QWidget* window, const QRect& area);
// The desktop's available area around `window`.
QRect DesktopArea(const QWidget* window);

class Form : public QDialog {
    Q_OBJECT
public:
    Form(QWidget* owner, const QString& objectName, const QString& caption, QSize clientSize, Placement placement);

    // Shows the window over everything else; the rest of the program takes no input until it is closed.
    // Returns at once: whatever follows the closing happens in the window's close handler.
    void ShowModal();
    // Shows the window beside the others, or brings it to the front when it is already open.
    void ShowModeless();

protected:
    // Runs every time the window turns visible.
    virtual void FormShow() {}
    // Runs at every closing (button or title bar); false keeps the window open.
    virtual bool FormClose() { return true; }
    // The control that takes the focus when the window is first activated.
    void SetFirstControl(QWidget* control) { firstControl_ = control; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void PlaceOnFirstShowing();

    QWidget* owner_;
    // The window that was active when this one was shown modally: it is active again after the close.
    QPointer<QWidget> returnTo_;
    Placement placement_;
    QWidget* firstControl_ = nullptr;
    bool placed_ = false;
    bool focused_ = false;
};

}  // namespace vornik::ui
