#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A list of texts kept in the program's one collation. Equal texts may stand more than once; a new one goes
// after its equals. Filling from many texts costs one sort, not one sorted insert per text.
namespace vornik::store {

class SortedList {
public:
    SortedList() = default;
    explicit SortedList(std::vector<std::string> texts) { Assign(std::move(texts)); }

    // Replaces the content by `texts`, sorted.
    void Assign(std::vector<std::string> texts);
    // Inserts `text` at its sorted place and gives that place.
    std::size_t Insert(std::string text);
    // The place where `text` would go: after every text that sorts before it or equals it.
    std::size_t PlaceOf(const std::string& text) const;
    void RemoveAt(std::size_t index);
    void Clear() { items_.clear(); }

    std::size_t Size() const noexcept { return items_.size(); }
    bool Empty() const noexcept { return items_.empty(); }
    const std::string& At(std::size_t index) const { return items_.at(index); }
    const std::vector<std::string>& Items() const noexcept { return items_; }
    // The first place whose text begins with `prefix`, letter case ignored as the collation ignores it;
    // Size() when there is none.
    std::size_t FindPrefix(const std::string& prefix) const;

    bool operator==(const SortedList&) const = default;

private:
    std::vector<std::string> items_;
};

}  // namespace vornik::store
