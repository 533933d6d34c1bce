#include "ui/item_viewer.h"

#include "ui/controls.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace vornik::ui {

TForm4::TForm4(QWidget* owner)
    : Form(owner, QStringLiteral("Form4"), QStringLiteral("Listaelem megtekintése"), QSize(550, 127),
           Placement::OwnerFormCenter) {
    Memo1 = Place(new QPlainTextEdit(this), "Memo1", 8, 16, 525, 57);
    Memo1->setReadOnly(true);
    // Read-only, yet with a caret and keyboard selection, so that a part of the line can be copied.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);

    Button1 = Place(new QPushButton(QStringLiteral("Bezár"), this), "Button1", 458, 89, 75, 25);
    Button1->setAutoDefault(false);

    setTabOrder(Memo1, Button1);
    SetFirstControl(Memo1);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TForm4::SetItem(const QString& text) { Memo1->setPlainText(text); }

QString TForm4::Item() const { return Memo1->toPlainText(); }

void TForm4::ShowItem(const QString& item) {
    SetItem(item);
    // The sent list shows an empty log line as one blank; there is nothing in it to read.
    if (Item() != QStringLiteral(" ")) ShowModal();
}

void TForm4::Button1Click() { close(); }

}  // namespace vornik::ui
