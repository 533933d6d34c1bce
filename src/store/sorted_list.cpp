#include "store/sorted_list.h"

#include "store/collation.h"

#include <algorithm>

namespace vornik::store {

void SortedList::Assign(std::vector<std::string> texts) {
    items_ = std::move(texts);
    std::stable_sort(items_.begin(), items_.end(), CollateLess{});
}

std::size_t SortedList::PlaceOf(const std::string& text) const {
    return static_cast<std::size_t>(std::upper_bound(items_.begin(), items_.end(), text, CollateLess{}) -
                                    items_.begin());
}

std::size_t SortedList::Insert(std::string text) {
    const std::size_t index = PlaceOf(text);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(text));
    return index;
}

void SortedList::RemoveAt(std::size_t index) {
    if (index >= items_.size()) return;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::size_t SortedList::FindPrefix(const std::string& prefix) const {
    // Texts that begin with the prefix, letter case ignored, share its letters: they stand together, from
    // the first text whose beginning does not sort before the prefix's letters.
    auto head = [&](const std::string& text) { return std::string_view(text).substr(0, prefix.size()); };
    auto first = std::partition_point(items_.begin(), items_.end(),
                                      [&](const std::string& text) { return ComparePrimary(head(text), prefix) < 0; });
    for (auto it = first; it != items_.end() && ComparePrimary(head(*it), prefix) == 0; ++it) {
        if (StartsWithIgnoringCase(*it, prefix)) return static_cast<std::size_t>(it - items_.begin());
    }
    return items_.size();
}

}  // namespace vornik::store
