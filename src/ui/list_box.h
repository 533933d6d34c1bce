#pragma once

#include <QListView>

class QStyledItemDelegate;

// The list box of the windows: contacts, groups, members, the lines of a day's sent log.
namespace vornik::ui {

// At most one entry selected, nothing edited in place, and every row of one fixed height: a list of any
// length is laid out without measuring its rows.
// A delegate that makes every row `height` pixels high.
QStyledItemDelegate* FixedHeightRows(int height, QObject* parent);

class ListBox : public QListView {
    Q_OBJECT
public:
    ListBox(QAbstractItemModel* model, int itemHeight, QWidget* parent);

    // The row of the selected entry; -1 when none is selected.
    int SelectedRow() const;
    // Selects `row` (-1: none) and makes it the current one, as a click does; the view does not scroll.
    void SelectRow(int row);

protected:
    // The mouse only ever moves the selection to another entry: a click on the empty part below the last row,
    // or a Ctrl+click on the selected entry, leaves it selected, as the buttons acting on it expect.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
};

}  // namespace vornik::ui
