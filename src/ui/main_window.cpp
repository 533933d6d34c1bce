/*
 * Runs the main window, where the user picks a recipient, writes a message and sends it to one
 * number or to a group. The check box switches the recipient list between the phonebook and the
 * group names, and each switch empties the fields and rereads the list through the model. A pick
 * in the combo box fills the phone field in single mode, or counts the group's members in group
 * mode. Those members feed the message cost label, which is redrawn on every edit of the message.
 * The menu items and the sent list button only emit signals for other windows to answer.
 */
#include "ui/main_window.h"

#include "dispatch/outbox.h"
#include "dispatch/sms_count.h"
#include "store/groups.h"
#include "store/phonebook.h"
#include "store/text_file.h"
#include "store/text_rules.h"
#include "ui/controls.h"
#include "ui/fields.h"
#include "ui/form.h"
#include "ui/guard.h"
#include "ui/list_combo_box.h"
#include "ui/look.h"
#include "ui/message_boxes.h"
#include "ui/sorted_list_model.h"
#include "ui/text_bridge.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

namespace vornik::ui {

TForm1::TForm1(dispatch::DispatchSettings& settings) : settings_(settings) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("VORNIK Sender"));
    setFont(FormFont());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(354, 219);
    setCentralWidget(client);

    Label2 = PlaceLabel(new QLabel(QStringLiteral("Címzett:"), client), "Label2", 8, 16, 40, 13);
    CheckBox1 = Place(new QCheckBox(QStringLiteral("Csoportnak"), client), "CheckBox1", 128, 15, 82, 17);
    Label3 = PlaceLabel(new QLabel(QStringLiteral("Telefonszám:"), client), "Label3", 216, 16, 64, 13);
    ComboBox1 = Place(new ListComboBox(client), "ComboBox1", 8, 35, 193, 21);
    Edit1 = Place(new QLineEdit(client), "Edit1", 216, 35, 129, 21);
    Label1 = PlaceLabel(new QLabel(QStringLiteral("SMS Szövege:"), client), "Label1", 8, 62, 68, 13);
    Memo1 = Place(new MessageEdit(client), "Memo1", 8, 81, 337, 64);
    Button1 = Place(new QPushButton(QStringLiteral("Küldés"), client), "Button1", 270, 169, 75, 25);
    Button2 = Place(new QPushButton(QStringLiteral("Elküldött"), client), "Button2", 8, 169, 75, 25);
    // In the free space between the two buttons; it takes no focus and no place in the tab order.
    SmsCount = Place(new QLabel(client), "SmsCount", 88, 169, 177, 26);
    SmsCount->setAlignment(Qt::AlignCenter);
    // Enter presses the button that has the focus, as Space does.
    Button1->setAutoDefault(true);
    Button2->setAutoDefault(true);

    recipientModel_ = new SortedListModel(recipients_, this);
    ComboBox1->SetListModel(recipientModel_);
    ComboBox1->SetAutoComplete(true);
    KeepRepresentable(Edit1);
    Memo1->SetMaxLength(160);

    SetTabOrder({ComboBox1, Edit1, Memo1, Button1, Button2, CheckBox1});

    QMenu* settingsMenu = menuBar()->addMenu(QStringLiteral("Beállítás"));
    settingsMenu->setObjectName(QStringLiteral("Bellts1"));
    Outbox1 = settingsMenu->addAction(QStringLiteral("Outbox"));
    Outbox1->setObjectName(QStringLiteral("Outbox1"));
    QMenu* phonebookMenu = menuBar()->addMenu(QStringLiteral("Címjegyzék"));
    phonebookMenu->setObjectName(QStringLiteral("Cmjegyzk1"));
    Nevek1 = phonebookMenu->addAction(QStringLiteral("Nevek"));
    Nevek1->setObjectName(QStringLiteral("Nevek1"));
    Csoportok1 = phonebookMenu->addAction(QStringLiteral("Csoportok"));
    Csoportok1->setObjectName(QStringLiteral("Csoportok1"));
    Info1 = menuBar()->addAction(QStringLiteral("Info"));
    Info1->setObjectName(QStringLiteral("Info1"));
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));

    // The height is the client area plus the menu bar's own height, so the whole client area stays
    // visible below the menu.
    setFixedSize(354, 219 + menuBar()->sizeHint().height());

    // The user's toggle only: setting the box from the program raises nothing.
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    // EntrySelected comes only from the user's pick, the arrow keys or auto-completion, so
    // selections made by the program never refill the phone field.
    connect(ComboBox1, &ListComboBox::EntrySelected, this, [this] { ComboBox1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Outbox1, &QAction::triggered, this, [this] { Outbox1Click(); });
    connect(Nevek1, &QAction::triggered, this, [this] { Nevek1Click(); });
    connect(Csoportok1, &QAction::triggered, this, [this] { Csoportok1Click(); });
    connect(Info1, &QAction::triggered, this, [this] { Info1Click(); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { ShowSmsCount(); });
    // A group counts once it is picked; typing in the field makes it no group yet.
    connect(ComboBox1, &QComboBox::editTextChanged, this, [this] {
        // Any edit of the combo text drops a counted group. Auto-completion sets the text first
        // and emits EntrySelected after it, so a completed group is counted again once this reset
        // has run.
        if (!groupMembers_) return;
        groupMembers_.reset();
        ShowSmsCount();
    });

    // Shows the cost of the empty message before anything is typed.
    ShowSmsCount();
    ComboBox1->setFocus();
}

TForm1::~TForm1() {
    // A combo box reads its list when it loses the focus, and a window being destroyed takes the focus
    // away only after its lists are gone: hide it while they are still here.
    hide();
}

void TForm1::ReplaceRecipientList(store::SortedList list) { recipientModel_->SetList(std::move(list)); }

bool TForm1::GroupMode() const { return CheckBox1->isChecked(); }

void TForm1::FormCreate(const PhonebookLoader& loadPhonebook) {
    Guarded(this, [&] {
        // The default, an empty loader, reads the phonebook from its file; a loader given by the
        // program fills the list instead.
        if (loadPhonebook) {
            recipientModel_->Load(loadPhonebook);
        } else {
            recipientModel_->Load([](store::SortedList& contacts) { store::LoadPhonebook(contacts); });
        }
        dispatch::LoadDispatchSettings(settings_);
        // setChecked does not emit clicked, so CheckBox1Click does not run here and the phonebook
        // just loaded stays.
        CheckBox1->setChecked(false);
    });
}

void TForm1::CheckBox1Click() {
    // The old mode's list, count and fields are cleared before the new list is read, so none of
    // them remains even if that read fails.
    groupMembers_.reset();
    recipientModel_->SetList({});
    ComboBox1->ClearText();
    Edit1->clear();
    Guarded(this, [this] {
        if (CheckBox1->isChecked()) {
            // The index is read as it stands, and not created here.
            if (store::FileExists(store::kGroupIndexFile)) {
                // Group mode lists the trimmed lines of the group index; when there is no index,
                // the list stays empty.
                recipientModel_->Fill(
                    [](std::vector<std::string>& lines) { store::LoadTrimmedLines(store::kGroupIndexFile, lines); });
            }
        } else {
            recipientModel_->Load([](store::SortedList& contacts) { store::LoadPhonebook(contacts); });
        }
    });
}

void TForm1::ComboBox1Click() {
    // In group mode the pick is a group name, so only its member count is refreshed and the phone
    // field is left alone.
    if (GroupMode()) {
        CountGroupMembers();
        return;
    }
    const std::string contact = ToStore(ComboBox1->currentText());
    // The phone number comes from the picked contact entry, with its spaces and dashes removed,
    // and replaces whatever the field held.
    Edit1->setText(ToUi(store::RemoveSpacesAndDashes(store::PhoneOfContact(contact))));
}

void TForm1::Button1Click() {
    Guarded(this, [this] {
        const bool group = GroupMode();
        const std::string message = MultiLineToStore(Memo1->toPlainText());
        // A group is sent to by the combo text alone; a single send uses the phone field's number
        // and passes the combo text along with it.
        const dispatch::SendOutcome outcome =
            group ? dispatch::SendToGroup(settings_, ToStore(ComboBox1->currentText()), message)
                  : dispatch::SendToNumber(settings_, ToStore(Edit1->text()), ToStore(ComboBox1->currentText()),
                                           message);
        const std::string text =
            dispatch::OutcomeMessage(outcome, group ? dispatch::SendMode::ToGroup : dispatch::SendMode::ToNumber);
        // An outcome with an empty text shows no box.
        if (!text.empty()) Boxes().ShowMessage(this, ToUi(text));
        // Only a sent message clears the fields; any other outcome leaves them for the user to
        // correct and send again.
        if (outcome == dispatch::SendOutcome::Sent) {
            Edit1->clear();
            Memo1->clear();
            ComboBox1->ClearText();
        }
    });
}

void TForm1::CountGroupMembers() {
    // Cleared first, so a group whose count is not found or whose file cannot be read shows no
    // total instead of the previous group's.
    groupMembers_.reset();
    // Read once, when the group is picked; a file that cannot be read only leaves the total unsaid.
    try {
        if (const auto count = store::CountGroupRecipients(ToStore(ComboBox1->currentText()))) {
            groupMembers_ = static_cast<int>(*count);
        }
    } catch (const platform::FileError&) {
    }
    ShowSmsCount();
}

void TForm1::ShowSmsCount() {
    const dispatch::SmsCount count = dispatch::CountSms(MultiLineToStore(Memo1->toPlainText()));
    // Outside group mode no member count is passed, even if one is still kept.
    SmsCount->setText(ToUi(dispatch::SmsCountText(count, GroupMode() ? groupMembers_ : std::nullopt)));
    QStringList letters;
    for (char c : count.ForcingUnicode) letters << ToUi(std::string(1, c));
    // An empty tooltip shows nothing, so the label has a tooltip only when some element of
    // ForcingUnicode is present.
    SmsCount->setToolTip(letters.isEmpty() ? QString()
                                           : QStringLiteral("Unicode-ot kényszerít: %1").arg(letters.join(QStringLiteral(", "))));
}

void TForm1::Button2Click() { emit SentListRequested(); }

void TForm1::Outbox1Click() { emit OutboxRequested(); }

void TForm1::Nevek1Click() { emit PhonebookRequested(); }

void TForm1::Csoportok1Click() { emit GroupsRequested(); }

void TForm1::Info1Click() { emit InfoRequested(); }

void TForm1::RecipientSourceClosed(RecipientSource source, const store::SortedList& list) {
    // The other list is read again from its file when the mode switches to it.
    if (GroupMode() == (source == RecipientSource::Groups)) ReplaceRecipientList(list);
}

void TForm1::showEvent(QShowEvent* event) {
    // Centred only on the first show; later shows keep the place the user moved it to.
    if (!placed_) {
        placed_ = true;
        CenterOn(this, DesktopArea(this));
    }
    QMainWindow::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    // Closing the main window ends the program, whatever other window is still open.
    QCoreApplication::quit();
}

}  // namespace vornik::ui
