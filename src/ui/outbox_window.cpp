/*
 * Runs the outbox location window, whose edit field holds the outbox directory. FormShow reloads
 * the field from the shared dispatch settings on every show. OK stores the field's text through
 * SetOutboxDir and closes the window only when that succeeds, while Cancel just closes it. "..."
 * emits a request for a folder chooser, whose folder comes back through SetPath. FormCreate opens
 * the window at start-up only when the settings file is absent.
 */
#include "ui/outbox_window.h"

#include "dispatch/outbox.h"
#include "store/text_file.h"
#include "ui/fields.h"
#include "ui/controls.h"
#include "ui/guard.h"
#include "ui/message_boxes.h"
#include "ui/text_bridge.h"

#include <QLineEdit>
#include <QPushButton>

namespace vornik::ui {

TForm2::TForm2(QWidget* owner, dispatch::DispatchSettings& settings)
    : Form(owner, QStringLiteral("Form2"), QStringLiteral("Outbox helye"), QSize(370, 90),
           Placement::OwnerFormCenter),
      settings_(settings) {
    Edit1 = Place(new QLineEdit(this), "Edit1", 8, 16, 323, 21);
    KeepRepresentable(Edit1);
    Button1 = Place(new QPushButton(QStringLiteral("OK"), this), "Button1", 8, 54, 75, 25);
    Button2 = Place(new QPushButton(QStringLiteral("Mégse"), this), "Button2", 102, 54, 75, 25);
    Button3 = Place(new QPushButton(QStringLiteral("..."), this), "Button3", 337, 16, 25, 21);
    // None of the buttons becomes the default button merely by taking the focus.
    for (QPushButton* button : {Button1, Button2, Button3}) button->setAutoDefault(false);

    SetTabOrder({Edit1, Button1, Button2, Button3});
    SetFirstControl(Edit1);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
}

void TForm2::SetPath(const QString& path) { Edit1->setText(Representable(path)); }

void TForm2::FormCreate() {
    // An existing settings file means the outbox was set before, so nothing is asked.
    if (store::FileExists(dispatch::kSettingsFile)) return;
    Boxes().ShowMessage(nullptr, QStringLiteral("Kérem adja meg az Outbox könyvtár útvonalát!"));
    // The question comes at start-up, before the main window is on screen: it goes up first, so that this
    // window is placed over it.
    if (QWidget* owner = parentWidget()) owner->show();
    ShowModeless();
}

void TForm2::FormShow() { Edit1->setText(ToUi(settings_.OutboxDir)); }

void TForm2::Button1Click() {
    // The window stays open with the typed path when Guarded reports a failure.
    if (Guarded(this, [this] { dispatch::SetOutboxDir(settings_, ToStore(Edit1->text())); })) close();
}

void TForm2::Button2Click() { close(); }

void TForm2::Button3Click() { emit FolderChooserRequested(); }

}  // namespace vornik::ui
