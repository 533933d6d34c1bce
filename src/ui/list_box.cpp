/*
 * Builds the program's list view, with rows of one fixed height, a single selection and no editing
 * in place, and reads or sets the selected row by its number. The anonymous delegate keeps the
 * width the style computes and replaces only the height, so with uniform item sizes on, one row's
 * size hint is exact for every row. The overridden selection command keeps the selection when the
 * mouse lands on nothing or on a row that is already selected.
 */
#include "ui/list_box.h"

#include <QEvent>
#include <QStyledItemDelegate>

namespace vornik::ui {

namespace {

class FixedItemHeight : public QStyledItemDelegate {
public:
    FixedItemHeight(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}

    // Only the height changes: with a height of 13, every row is 13 pixels high whatever its text
    // or font.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

}  // namespace

// The parent owns the delegate; ListBox passes itself, so the delegate lives as long as the view.
QStyledItemDelegate* FixedHeightRows(int height, QObject* parent) { return new FixedItemHeight(height, parent); }

ListBox::ListBox(QAbstractItemModel* model, int itemHeight, QWidget* parent) : QListView(parent) {
    setModel(model);
    setItemDelegate(FixedHeightRows(itemHeight, this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

int ListBox::SelectedRow() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // With single selection there is at most one selected index, so the first one's row is the
    // answer; an empty list gives -1.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ListBox::SelectRow(int row) {
    const QModelIndex index = model()->index(row, 0);
    // A row out of range, -1 among them, gives an invalid model index, so the selection is cleared
    // instead.
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index,
                                                              const QEvent* event) const {
    const bool mouse = event != nullptr && (event->type() == QEvent::MouseButtonPress ||
                                            event->type() == QEvent::MouseButtonDblClick ||
                                            event->type() == QEvent::MouseMove ||
                                            event->type() == QEvent::MouseButtonRelease);
    // A null event or a keyboard event is not a mouse event and goes to QListView's usual rule, as
    // does a click on another row.
    if (mouse && (!index.isValid() || selectionModel()->isSelected(index))) return QItemSelectionModel::NoUpdate;
    return QListView::selectionCommand(index, event);
}

}  // namespace vornik::ui
