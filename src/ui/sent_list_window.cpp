#include "ui/sent_list_window.h"

#include "dispatch/sent_log.h"
#include "platform/clock.h"
#include "platform/picture.h"
#include "ui/controls.h"
#include "ui/guard.h"
#include "ui/list_box.h"
#include "ui/message_boxes.h"
#include "ui/text_bridge.h"

#include <QAbstractListModel>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>

#include <algorithm>
#include <climits>
#include <utility>

namespace vornik::ui {

// The list's view of the day's log as it was read: a row is decoded only when the list asks for it, which
// it does for the rows it paints (its rows are all of one height), so that a long day costs no string per
// line.
class SentDayModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void SetDay(dispatch::SentDay day) {
        beginResetModel();
        day_ = std::move(day);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : Rows();
    }

    // The view lays its rows out by asking for every row's index; answered without the three virtual calls
    // of the base class, which count for much of a long day's layout.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override {
        return row >= 0 && row < Rows() && column == 0 && !parent.isValid() ? createIndex(row, 0) : QModelIndex();
    }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
        if (!index.isValid() || index.row() >= Rows() || (role != Qt::DisplayRole && role != Qt::EditRole)) {
            return {};
        }
        return ToUi(day_.Item(static_cast<std::size_t>(index.row())));
    }

private:
    int Rows() const noexcept { return static_cast<int>(std::min<std::size_t>(day_.ItemCount(), INT_MAX)); }

    dispatch::SentDay day_;
};

namespace {

bool IsLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The user's short date picture in the picker's own format language, read as the log's file names read it
// (platform::FormatPicture): text in single or double quotes and every letter outside d, M and y stand for
// themselves; a run of three or more "y" is the four-digit year, two or more "d" or "M" the zero-padded
// number, never a name. Time letters are left out: the picker holds a day only.
// The picker's language takes letters as fields unless they stand in single quotes, and a doubled single
// quote, in quotes or not, as one quote. So a run of literal letters and quotes becomes one quoted text,
// and a run of quotes alone stays unquoted: quoted, "''''" would read as two quotes.
QString PickerFormat(const std::string& picture) {
    QString format;
    QString pending;
    auto flushPending = [&] {
        if (pending.isEmpty()) return;
        const bool hasLetter = std::any_of(pending.begin(), pending.end(), IsLetter);
        pending.replace(QStringLiteral("'"), QStringLiteral("''"));
        format += hasLetter ? QStringLiteral("'") + pending + QStringLiteral("'") : pending;
        pending.clear();
    };
    auto literal = [&](QChar c) {
        if (IsLetter(c) || c == u'\'') {
            pending += c;
            return;
        }
        flushPending();
        format += c;
    };

    for (const platform::PictureToken& token : platform::TokenizePicture(picture)) {
        if (token.field == 0) {
            for (QChar c : ToUi(token.text)) literal(c);
        } else if (token.field == 'y') {
            flushPending();
            format += token.width >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy");
        } else if (token.field == 'M' || token.field == 'd') {
            flushPending();
            format += QString(token.width >= 2 ? 2 : 1, QLatin1Char(token.field));
        }
    }
    flushPending();
    return format;
}

// A date picker that Tab leaves at once, as the platform's date picker does; Qt's own steps through the
// date's parts first.
class DatePicker : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

platform::DateTime DayOf(const QDate& date) { return platform::DateTime{date.year(), date.month(), date.day()}; }

QDate Today() {
    const platform::DateTime now = platform::Now();
    return QDate(now.year, now.month, now.day);
}

}  // namespace

TForm3::TForm3(QWidget* owner)
    : Form(owner, QStringLiteral("Form3"), QStringLiteral("Elküldött SMS-ek listája"), QSize(587, 341),
           Placement::DesktopCenter) {
    Button1 = Place(new QPushButton(QStringLiteral("Bezár"), this), "Button1", 502, 302, 75, 25);
    Button1->setAutoDefault(false);

    items_ = new SentDayModel(this);
    ListBox1 = Place(new ListBox(items_, 13, this), "ListBox1", 8, 8, 569, 281);
    // A long line is cut at the list's edge; the viewer shows it whole.
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setTextElideMode(Qt::ElideNone);
    // A double-click acts on the selected item, whatever lies under the mouse.
    ListBox1->viewport()->installEventFilter(this);

    DateTimePicker1 = Place(new DatePicker(this), "DateTimePicker1", 8, 306, 89, 21);
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(PickerFormat(platform::UserLocaleFormats().ShortDateFormat));
    // The picker itself, for Enter after the picker has taken it; the calendar is watched from the first
    // showing (see FormShow).
    DateTimePicker1->installEventFilter(this);

    SetTabOrder({Button1, ListBox1, DateTimePicker1});
    SetFirstControl(Button1);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // Once the list is done with the click, whose first press has selected the item under the mouse.
        QMetaObject::invokeMethod(this, [this] { ListBox1DblClick(); }, Qt::QueuedConnection);
    } else if (watched == calendarPopup_ && event->type() == QEvent::Hide) {
        // The picker stores the day picked in the calendar (or puts back the previous one) while the calendar
        // hides; the handler runs once that is done. A calendar closed by the window's closing changes nothing.
        QMetaObject::invokeMethod(
            this, [this] { if (isVisible()) DateTimePicker1CloseUp(); }, Qt::QueuedConnection);
    } else if (watched == DateTimePicker1 && event->type() == QEvent::KeyPress) {
        // The picker reads a day typed into it as the key arrives; the handler sees the day it has taken.
        auto* key = static_cast<QKeyEvent*>(event);
        const QChar character = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ? QChar(13)
                                : key->text().isEmpty()                                     ? QChar()
                                                                                            : key->text().at(0);
        if (!character.isNull()) {
            QMetaObject::invokeMethod(this, [this, character] { DateTimePicker1KeyPress(character); },
                                      Qt::QueuedConnection);
        }
    }
    return Form::eventFilter(watched, event);
}

bool TForm3::AddPickedDay() {
    auto day = dispatch::LoadSentDay(DayOf(DateTimePicker1->date()));
    if (!day) return false;
    items_->SetDay(std::move(*day));
    return true;
}

void TForm3::ReloadPickedDay() {
    items_->SetDay({});
    Guarded(this, [this] {
        if (!AddPickedDay()) Boxes().ShowMessage(this, QStringLiteral("Nincs küldött SMS!"));
    });
}

void TForm3::FormShow() {
    // The calendar's closing, however it closes. Made on the first showing rather than with the window: a
    // calendar is the costliest control of the program's start, and nobody can drop it down before then.
    if (calendarPopup_ == nullptr) {
        calendarPopup_ = DateTimePicker1->calendarWidget()->window();
        calendarPopup_->installEventFilter(this);
    }
    Guarded(this, [this] {
        DateTimePicker1->setDate(Today());
        AddPickedDay();
    });
}

bool TForm3::FormClose() {
    items_->SetDay({});
    return true;
}

void TForm3::Button1Click() { close(); }

void TForm3::DateTimePicker1CloseUp() { ReloadPickedDay(); }

void TForm3::DateTimePicker1KeyPress(QChar key) {
    if (key.unicode() == 13) ReloadPickedDay();
}

void TForm3::ListBox1DblClick() {
    const int index = ListBox1->SelectedRow();
    if (index < 0) return;
    emit ItemOpened(items_->index(index).data().toString());
}

}  // namespace vornik::ui
