#pragma once

#include "platform/system.h"
#include "store/text_file.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A list of texts kept in the program's one collation. Equal texts may stand more than once; a new one goes
// after its equals. Filling from many texts costs one sort, not one sorted insert per text.
//
// The texts lie in one byte buffer (a loaded file's own, taken over whole), found through an index that is
// kept in order; each entry carries its collation key, so that sorting and searching compare integers and
// fall back to the collation only where the keys are equal. Copies share the buffer and the index until
// one of them changes: a phonebook of a million contacts passes from window to window without being
// copied, and each copy still behaves as a list of its own. Like the standard containers, one list (and
// its copies) is for one thread at a time.
namespace vornik::store {

class SortedList {
public:
    SortedList() = default;
    explicit SortedList(const std::vector<std::string>& texts) { Assign(texts); }

    // Replaces the content by `texts`, sorted.
    void Assign(const std::vector<std::string>& texts);
    // Replaces the content by the texts at `spans` in `bytes`, sorted; the list keeps `bytes` as its buffer.
    void Adopt(platform::FileBytes bytes, std::vector<LineSpan> spans);
    // Inserts `text` at its sorted place and gives that place.
    std::size_t Insert(std::string_view text);
    // The place where `text` would go: after every text that sorts before it or equals it.
    std::size_t PlaceOf(std::string_view text) const;
    void RemoveAt(std::size_t index);
    void Clear() noexcept { data_.reset(); }

    std::size_t Size() const noexcept { return data_ ? data_->Spans.size() : 0; }
    bool Empty() const noexcept { return Size() == 0; }
    // The text at `index`, valid until the list changes; std::out_of_range past the end.
    std::string_view At(std::size_t index) const;
    // The first place whose text begins with `prefix`, letter case ignored as the collation ignores it;
    // Size() when there is none.
    std::size_t FindPrefix(std::string_view prefix) const;

    class Iterator;
    Iterator begin() const noexcept;
    Iterator end() const noexcept;
    // A copy of every text, in order: for small lists and tests. Large ones are read through At or begin().
    std::vector<std::string> Items() const;

    bool operator==(const SortedList& other) const noexcept;

private:
    struct Data {
        // A loaded file's bytes, taken over whole; once the list grows, its texts move to `Grown`.
        platform::FileBytes File;
        std::string Grown;
        bool InFile = false;
        // The index, in order: where each text lies in the buffer, and its collation key.
        std::vector<LineSpan> Spans;
        std::vector<std::uint64_t> Keys;
        // Bytes of the buffer that the entries use, and that removed entries left behind.
        std::size_t Live = 0;
        std::size_t Garbage = 0;

        const char* Buffer() const noexcept { return InFile ? File.Data() : Grown.data(); }
        std::string_view Text(std::size_t index) const noexcept {
            return {Buffer() + Spans[index].Start, Spans[index].Length};
        }
    };

    // The data, unshared and growable, for a change: a shared one is copied first.
    Data& Mutable();
    // Copies the texts in order into a buffer of their own, leaving no garbage, with room for `extra` bytes.
    static std::shared_ptr<Data> Compacted(const Data& data, std::size_t extra);
    static void Sort(Data& data);

    std::shared_ptr<Data> data_;
};

class SortedList::Iterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using reference = std::string_view;
    using pointer = void;

    Iterator() = default;
    std::string_view operator*() const noexcept { return list_->data_->Text(index_); }
    std::string_view operator[](difference_type n) const noexcept { return *(*this + n); }
    Iterator& operator++() noexcept { return *this += 1; }
    Iterator operator++(int) noexcept { Iterator old = *this; ++*this; return old; }
    Iterator& operator--() noexcept { return *this -= 1; }
    Iterator operator--(int) noexcept { Iterator old = *this; --*this; return old; }
    Iterator& operator+=(difference_type n) noexcept {
        index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
        return *this;
    }
    Iterator& operator-=(difference_type n) noexcept { return *this += -n; }
    friend Iterator operator+(Iterator it, difference_type n) noexcept { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) noexcept { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) noexcept { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) noexcept {
        return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.index_ == b.index_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) noexcept { return a.index_ <=> b.index_; }

private:
    friend class SortedList;
    Iterator(const SortedList* list, std::size_t index) : list_(list), index_(index) {}
    const SortedList* list_ = nullptr;
    std::size_t index_ = 0;
};

inline SortedList::Iterator SortedList::begin() const noexcept { return {this, 0}; }
inline SortedList::Iterator SortedList::end() const noexcept { return {this, Size()}; }

}  // namespace vornik::store
