/*
 * Builds the info window: fixed-position labels sized to their own text, and an OK button that
 * takes the first focus and closes the window.
 */
#include "ui/info_window.h"

#include "ui/controls.h"

#include <QLabel>
#include <QPushButton>

namespace vornik::ui {

namespace {

// Puts the label's top-left corner at (left, top), and adjustSize fits its size to the text, so no
// width is given and each line shows whole.
QLabel* Label(QWidget* window, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, window);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

}  // namespace

TForm8::TForm8(QWidget* owner)
    : Form(owner, QStringLiteral("Form8"), QStringLiteral("Info"), QSize(359, 213), Placement::OwnerFormCenter) {
    Label1 = Label(this, "Label1", QStringLiteral("VornikSender"), 152, 8);
    Label8 = Label(this, "Label8", QStringLiteral("Ez egy segédprogram az SMS-ek egyszerű és gyors létrehozásához."),
                   16, 37);
    Label6 = Label(this, "Label6",
                   QStringLiteral("Az SMS üzenetek tényleges küldéséhez futnia kell a hálózaton az"), 16, 56);
    Label7 = Label(this, "Label7", QStringLiteral("\"Vornik\" kiszolgáló alkalmazásnak!"), 16, 75);
    // The maker: short lines, since the last two run beside the OK button.
    Label2 = Label(this, "Label2", QStringLiteral("Készítette: Tollforgó Irodaszoftver Bt."), 16, 107);
    Label4 = Label(this, "Label4", QStringLiteral("9999 Mintavár, Kitalált utca 5."), 16, 126);
    Label3 = Label(this, "Label3", QStringLiteral("Telefon: (555) 555-0142"), 16, 145);
    Label5 = Label(this, "Label5", QStringLiteral("E-mail: info@example.com"), 16, 164);
    Label9 = Label(this, "Label9", QStringLiteral("Web: www.example.com"), 16, 183);

    // Sits at the lower right, level with the last label lines; autoDefault is off because Form
    // lets Enter press only the focused button.
    Button1 = Place(new QPushButton(QStringLiteral("OK"), this), "Button1", 268, 172, 75, 25);
    Button1->setAutoDefault(false);
    SetFirstControl(Button1);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

// Goes through Form's closeEvent, so the window that opened this one modally is made active again.
void TForm8::Button1Click() { close(); }

}  // namespace vornik::ui
