#pragma once

#include <QPlainTextEdit>

class QLineEdit;

// Text fields that show exactly what will be stored and sent.
namespace vornik::ui {

// A character that Windows-1250 cannot hold, typed or pasted into `edit`, is shown as "?" at once.
void KeepRepresentable(QLineEdit* edit);

// The message field: plain text of at most `MaxLength` characters, a line break counting as two (CR LF);
// long lines wrap without breaks being inserted, Enter starts a new line, Tab moves the focus, and pasted
// text is taken as plain text, cut to what fits.
class MessageEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MessageEdit(QWidget* parent = nullptr);

    void SetMaxLength(int maxLength) { maxLength_ = maxLength; }
    int MaxLength() const { return maxLength_; }

    // Replaces the accented letters that the GSM alphabet lacks by their nearest GSM letters, as one edit
    // that one undo takes back: offered in the field's context menu as "Ékezetek cseréje".
    void ReplaceAccents();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // What may still be inserted in place of the selection, in stored characters.
    int Room() const;
    // `text` as it may go in: line breaks as LF, unholdable characters as "?", cut to the room left.
    QString Fitting(const QString& text) const;

    int maxLength_ = 0;
};

}  // namespace vornik::ui
