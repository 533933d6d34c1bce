#include "ui/list_combo_box.h"

#include "ui/fields.h"
#include "ui/list_box.h"
#include "ui/sorted_list_model.h"
#include "ui/text_bridge.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <utility>

namespace vornik::ui {

namespace {

// The drop-down list. A key that moves its highlight picks the entry it moves to, as on the platform the
// windows come from; the mouse only highlights until it clicks.
class DropDownList : public QListView {
public:
    DropDownList(QWidget* parent, std::function<void(int)> movedTo)
        : QListView(parent), movedTo_(std::move(movedTo)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // A typed character belongs to the text field, not to a search of the list.
        const bool typed = !event->text().isEmpty() && event->text().at(0).isPrint();
        // Opened with no entry highlighted, the first key down highlights the first entry; Qt's view makes
        // the first entry its current one on taking the focus, and would move on from there.
        if (!typed && !selectionModel()->hasSelection()) selectionModel()->clearCurrentIndex();
        const QPersistentModelIndex before = currentIndex();
        QListView::keyPressEvent(event);
        if (!typed && currentIndex().isValid() && currentIndex() != before) movedTo_(currentIndex().row());
    }

private:
    std::function<void(int)> movedTo_;
};

}  // namespace

ListComboBox::ListComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(8);
    // Sizing to the contents would measure every entry of a large list.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* view = new DropDownList(this, [this](int index) {
        ShowEntry(index);
        emit EntrySelected(index);
    });
    view->setUniformItemSizes(true);
    view->setItemDelegate(FixedHeightRows(13, view));
    setView(view);
    // Qt's combo box picks the entry equal to the text when the field loses the focus; a pick is the user's
    // doing only (it would, for one, overwrite a phone number typed by hand).
    QObject::disconnect(lineEdit(), SIGNAL(editingFinished()), this, nullptr);
    lineEdit()->installEventFilter(this);
    KeepRepresentable(lineEdit());
    connect(lineEdit(), &QLineEdit::textEdited, this, &ListComboBox::Complete);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (!keepingText_) emit EntrySelected(index);
    });
}

void ListComboBox::SetListModel(SortedListModel* model) {
    model_ = model;
    setModel(model);
    // Qt's combo box puts an entry's text into the field when its list changes; the text is the user's.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &ListComboBox::KeepText);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &ListComboBox::KeepText);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ListComboBox::KeepText);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        RestoreText();
        SelectKeepingText(-1);
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, &ListComboBox::RestoreText);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ListComboBox::RestoreText);
    SelectKeepingText(-1);
}

void ListComboBox::KeepText() { keptText_ = currentText(); }

void ListComboBox::RestoreText() {
    if (lineEdit()->text() != keptText_) lineEdit()->setText(keptText_);
}

void ListComboBox::SelectKeepingText(int index) {
    const QString text = lineEdit()->text();
    keepingText_ = true;
    setCurrentIndex(index);
    keepingText_ = false;
    if (lineEdit()->text() != text) lineEdit()->setText(text);
}

QString ListComboBox::ShowEntry(int index) {
    keepingText_ = true;
    setCurrentIndex(index);
    keepingText_ = false;
    const QString entry = itemText(index);
    lineEdit()->setText(entry);
    return entry;
}

void ListComboBox::ClearText() {
    lineEdit()->clear();
    SelectKeepingText(-1);
}

bool ListComboBox::NoteKey(const QKeyEvent* key) {
    // Enter in the field picks nothing; the platform's combo box takes it silently.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return false;
    typedCharacter_ = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                      !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    return true;
}

void ListComboBox::keyPressEvent(QKeyEvent* event) {
    if (!NoteKey(event)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

bool ListComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::KeyPress && !NoteKey(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void ListComboBox::Complete(const QString& text) {
    const bool typed = typedCharacter_;
    typedCharacter_ = false;
    if (!autoComplete_ || !typed || model_ == nullptr) return;
    QLineEdit* edit = lineEdit();
    if (edit->cursorPosition() != text.size() || text.isEmpty()) return;
    const std::size_t found = model_->List().FindPrefix(ToStore(text));
    if (found >= model_->List().Size()) return;
    const int index = static_cast<int>(found);
    const QString entry = ShowEntry(index);
    edit->setSelection(static_cast<int>(text.size()), static_cast<int>(entry.size() - text.size()));
    emit EntrySelected(index);
}

}  // namespace vornik::ui
