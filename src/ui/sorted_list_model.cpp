/*
 * Shows a store::SortedList that another object owns as a one-column Qt list model. Every change
 * goes through Qt's reset, insert or remove notifications, so attached views match the list.
 */
#include "ui/sorted_list_model.h"

#include "ui/text_bridge.h"

namespace vornik::ui {

SortedListModel::SortedListModel(store::SortedList& list, QObject* parent) : QAbstractListModel(parent), list_(list) {}

void SortedListModel::SetList(store::SortedList list) {
    beginResetModel();
    list_ = std::move(list);
    endResetModel();
}

void SortedListModel::Change(const std::function<void(store::SortedList&)>& change) {
    beginResetModel();
    // Its destructor ends the reset even when change throws, so a begin is never left without its
    // end.
    struct EndReset {
        SortedListModel* model;
        ~EndReset() { model->endResetModel(); }
    } end{this};
    change(list_);
}

void SortedListModel::Load(const std::function<void(store::SortedList&)>& load) {
    store::SortedList list;
    try {
        load(list);
    } catch (...) {
        SetList(std::move(list));
        throw;
    }
    SetList(std::move(list));
}

void SortedListModel::Fill(const std::function<void(std::vector<std::string>&)>& load) {
    Load([&](store::SortedList& list) {
        std::vector<std::string> lines;
        try {
            load(lines);
        } catch (...) {
            // On failure, the lines read so far still go in, before Load passes the failure on.
            list.Assign(lines);
            throw;
        }
        list.Assign(lines);
    });
}

std::size_t SortedListModel::Insert(std::string_view text) {
    // The row is taken before inserting, so that beginInsertRows names the row where Insert will
    // put the text.
    const std::size_t index = list_.PlaceOf(text);
    beginInsertRows({}, static_cast<int>(index), static_cast<int>(index));
    list_.Insert(text);
    endInsertRows();
    return index;
}

void SortedListModel::RemoveAt(std::size_t index) {
    // An index past the end changes nothing and sends no notification.
    if (index >= list_.Size()) return;
    beginRemoveRows({}, static_cast<int>(index), static_cast<int>(index));
    list_.RemoveAt(index);
    endRemoveRows();
}

int SortedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(list_.Size());
}

QVariant SortedListModel::data(const QModelIndex& index, int role) const {
    // A row past the end, or any role other than display and edit, gives an empty value.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return ToUi(list_.At(static_cast<std::size_t>(index.row())));
    return {};
}

}  // namespace vornik::ui
