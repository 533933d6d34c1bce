#pragma once

#include <QComboBox>

// An editable combo box over a sorted list of the store.
// - Its text is the user's: replacing or changing the list never changes it.
// - `EntrySelected` is raised whenever an entry becomes the selected one by the user's doing: picked with
//   the mouse, moved to with the arrow keys, or chosen by auto-completion; never when the program sets it.
// - With auto-completion on, typing at the end of the text completes it to the first entry that begins with
//   what was typed (letter case ignored), selects that entry, and leaves the completed part highlighted so
//   that typing on replaces it. A text that begins no entry completes nothing and selects nothing.
namespace vornik::ui {

class SortedListModel;

class ListComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ListComboBox(QWidget* parent = nullptr);

    void SetListModel(SortedListModel* model);
    void SetAutoComplete(bool on) { autoComplete_ = on; }
    // Selects `index` (-1: none) without touching the text and without raising `EntrySelected`.
    void SelectKeepingText(int index);
    // Empties the text; no entry stays selected.
    void ClearText();

signals:
    void EntrySelected(int index);

protected:
    // Keys reach the text field through the combo box, which holds the focus for it; some reach the field
    // directly (an input method, a program).
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Complete(const QString& text);
    // Selects the entry and puts its text into the field; returns the text.
    QString ShowEntry(int index);
    // Notes whether the key types a character; false when the key is to be swallowed.
    bool NoteKey(const QKeyEvent* key);
    void KeepText();
    void RestoreText();

    SortedListModel* model_ = nullptr;
    bool autoComplete_ = false;
    bool typedCharacter_ = false;
    bool keepingText_ = false;
    QString keptText_;
};

}  // namespace vornik::ui
