#pragma once

#include "store/sorted_list.h"

#include <QAbstractListModel>

#include <functional>

// A list control's view of a sorted list that a window keeps: the list is held once, by its owner, and
// shown without being copied into the control item by item.
namespace vornik::ui {

class SortedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // `list` must outlive the model. The model reads it in place, converting only the rows shown.
    explicit SortedListModel(store::SortedList& list, QObject* parent = nullptr);

    const store::SortedList& List() const noexcept { return list_; }
    void SetList(store::SortedList list);
    // Changes the list through a store operation; the views follow, even when the operation fails.
    void Change(const std::function<void(store::SortedList&)>& change);
    // Replaces the list by the one `load` fills. When `load` fails, the list still takes what it filled
    // before the failure, and the failure goes on to the caller.
    void Load(const std::function<void(store::SortedList&)>& load);
    // The same for a loader of unsorted lines, which the list takes sorted.
    void Fill(const std::function<void(std::vector<std::string>&)>& load);
    std::size_t Insert(std::string_view text);
    void RemoveAt(std::size_t index);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    store::SortedList& list_;
};

}  // namespace vornik::ui
