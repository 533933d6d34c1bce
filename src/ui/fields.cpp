/*
 * Keeps text fields to what Windows-1250 can hold, and the message field to its stored length.
 * KeepRepresentable rewrites a line edit after each user edit. MessageEdit sends every way text
 * can enter it (keys, pastes and drops, input-method commits) through Fitting. Fitting turns
 * breaks into LF, passes the text through Representable and cuts it to Room: the length left once
 * the selection is counted as removed. ReplaceAccents rewrites the whole text as one undoable
 * edit.
 */
#include "ui/fields.h"

#include "ui/text_bridge.h"

#include "dispatch/sms_count.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

namespace vornik::ui {

void KeepRepresentable(QLineEdit* edit) {
    // textEdited fires only for user edits, not for setText, so rewriting the text here does not
    // call this handler again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString shown = Representable(text);
        if (shown == text) return;
        // Shifts the cursor by the change in length between the typed and the shown text, clamped
        // at 0.
        const int cursor = edit->cursorPosition() - static_cast<int>(text.size() - shown.size());
        edit->setText(shown);
        edit->setCursorPosition(std::max(0, cursor));
    });
}

MessageEdit::MessageEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

// The text is converted to stored bytes and back. When nothing changes, no edit is made and the
// undo stack gains nothing. Selecting the whole document inside one edit block makes the
// replacement a single undo step.
void MessageEdit::ReplaceAccents() {
    const QString text = toPlainText();
    const QString replaced = ToUi(dispatch::ReplaceAccents(ToStore(text)));
    if (replaced == text) return;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(replaced);
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void MessageEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->addSeparator();
    QAction* replace = menu->addAction(QStringLiteral("Ékezetek cseréje"));
    replace->setObjectName(QStringLiteral("ReplaceAccents"));
    replace->setEnabled(!isReadOnly());
    connect(replace, &QAction::triggered, this, &MessageEdit::ReplaceAccents);
    // popup returns at once, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

int MessageEdit::Room() const {
    // A maximum of zero or below means no limit.
    if (maxLength_ <= 0) return std::numeric_limits<int>::max();
    QString selected = textCursor().selectedText();
    // selectedText gives paragraph breaks as U+2029. Turning them into LF lets StoredLength count
    // the selection the same way as the document. Example: maximum 160, stored length 150, 5
    // selected, so the room is 15.
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return maxLength_ - (StoredLength(toPlainText()) - StoredLength(selected));
}

QString MessageEdit::Fitting(const QString& text) const {
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    plain.replace(QChar::LineSeparator, QLatin1Char('\n'));
    plain = Representable(plain);
    int room = Room();
    QString fitting;
    for (QChar c : plain) {
        // A break costs two, as it is stored as CR LF. The loop stops at the first character that
        // does not fit. With one unit of room left, a break ends the text even if letters follow
        // that would fit.
        const int cost = c == QLatin1Char('\n') ? 2 : 1;
        if (cost > room) break;
        room -= cost;
        fitting += c;
    }
    return fitting;
}

void MessageEdit::keyPressEvent(QKeyEvent* event) {
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QString typed;
    // Return and Enter become LF, so a new line is charged two. Ctrl or Meta combinations and
    // non-printing keys go to the base class untouched.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        typed = QStringLiteral("\n");
    } else if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        typed = event->text();
    }
    if (typed.isEmpty()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const QString fitting = Fitting(typed);
    // If anything was cut, the key would exceed the limit: it beeps and inserts nothing.
    if (fitting.size() < typed.size()) {
        QApplication::beep();
        event->accept();
        return;
    }
    // Unchanged text lets the base class handle the key as usual. Otherwise the altered text is
    // inserted directly.
    if (fitting == typed) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    textCursor().insertText(fitting);
    ensureCursorVisible();
    event->accept();
}

// Any source with text is accepted, rich text included, because insertFromMimeData takes only its
// plain text.
bool MessageEdit::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

void MessageEdit::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) return;
    textCursor().insertText(Fitting(source->text()));
    ensureCursorVisible();
}

void MessageEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() && !isReadOnly()) {
        // Only the committed string is fitted. The preedit text, its attributes and the
        // replacement range pass through unchanged.
        QInputMethodEvent fitted(event->preeditString(), event->attributes());
        fitted.setCommitString(Fitting(event->commitString()), event->replacementStart(), event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&fitted);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

}  // namespace vornik::ui
