#include "store/sorted_list.h"

#include "store/collation.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <stdexcept>

namespace vornik::store {

namespace {

// Sorts the index's two arrays, keys and places, together. The standard sort takes one array only, and an
// array of pairs built for it would double the index at its largest, during a million-line load.
//
// The keys hold the letters of the first bytes only, and a phonebook has thousands of "Kovács Á..." whose
// order the collation would have to settle by reading texts scattered over the whole buffer, at a cache
// miss each, in every comparison. So the texts that share a key are given the key of their next bytes, read
// once per text, and sorted by that, again and again, until the letters differ or the texts end; only
// texts with the very same letters are compared by the collation (accents, letter case, bytes). The
// collation is total on bytes, so equal entries are equal texts and the order comes out as a stable sort's.
class IndexSort {
public:
    IndexSort(const char* buffer, std::uint64_t* keys, LineSpan* spans)
        : buffer_(buffer), keys_(keys), spans_(spans) {}

    void Run(std::size_t size) {
        SortByKeys(0, size);
        SettleEqualKeys(0, size, 0);
    }

private:
    struct Entry {
        std::uint64_t Key;
        LineSpan Span;
    };
    static constexpr std::size_t kSmall = 16;
    // Below this many entries, a pass over the 256 values of a byte costs more than comparing.
    static constexpr std::size_t kRadixLeast = 256;
    // Beyond this many bytes of equal letters, the collation settles the order at once.
    static constexpr std::size_t kDeepest = 8;

    std::string_view Text(const LineSpan& span) const noexcept { return {buffer_ + span.Start, span.Length}; }
    Entry Get(std::size_t i) const noexcept { return {keys_[i], spans_[i]}; }
    void Set(std::size_t i, const Entry& e) noexcept {
        keys_[i] = e.Key;
        spans_[i] = e.Span;
    }
    void Swap(std::size_t i, std::size_t j) noexcept {
        std::swap(keys_[i], keys_[j]);
        std::swap(spans_[i], spans_[j]);
    }
    template <bool kCollate>
    bool Less(const Entry& a, const Entry& b) const noexcept {
        if (a.Key != b.Key) return a.Key < b.Key;
        return kCollate && Collate(Text(a.Span), Text(b.Span)) < 0;
    }
    template <bool kCollate>
    bool Less(std::size_t i, std::size_t j) const noexcept {
        return Less<kCollate>(Get(i), Get(j));
    }

    // [first, last) is sorted by the keys, which hold the letters from byte `depth` * kCollationKeyBytes.
    void SettleEqualKeys(std::size_t first, std::size_t last, std::size_t depth) {
        while (first < last) {
            std::size_t end = first + 1;
            while (end < last && keys_[end] == keys_[first]) ++end;
            if (end - first > 1) Settle(first, end, depth);
            first = end;
        }
    }

    // The texts of [first, last) share the key of depth `depth`, which stays theirs when they are sorted.
    void Settle(std::size_t first, std::size_t last, std::size_t depth) {
        const std::uint64_t shared = keys_[first];
        // A key of 0 holds no byte: the texts ended together, with the same letters.
        if (shared != 0 && depth + 1 < kDeepest) {
            const std::size_t skip = (depth + 1) * kCollationKeyBytes;
            for (std::size_t i = first; i < last; ++i) {
                const std::string_view text = Text(spans_[i]);
                keys_[i] = CollationKey(text.substr(std::min(skip, text.size())));
            }
            SortByKeys(first, last);
            SettleEqualKeys(first, last, depth + 1);
            std::fill(keys_ + first, keys_ + last, shared);
        } else {
            Sort<true>(first, last);
        }
    }

    // By the keys alone, a byte of them at a time from the first byte where they differ, in place: a
    // phonebook's keys share most of their bytes, which a radix sort passes over in one look where a
    // comparison sort would compare them again and again.
    void SortByKeys(std::size_t first, std::size_t last) {
        if (last - first < kRadixLeast) {
            Sort<false>(first, last);
            return;
        }
        std::uint64_t differ = 0;
        for (std::size_t i = first + 1; i < last; ++i) differ |= keys_[i] ^ keys_[first];
        if (differ == 0) return;
        const int shift = (63 - std::countl_zero(differ)) / 8 * 8;
        auto byte = [&](std::size_t i) { return static_cast<std::size_t>((keys_[i] >> shift) & 0xFF); };
        std::size_t next[256] = {}, end[256];
        for (std::size_t i = first; i < last; ++i) ++next[byte(i)];
        for (std::size_t b = 0, at = first; b < 256; ++b) {
            const std::size_t count = next[b];
            next[b] = at;
            at += count;
            end[b] = at;
        }
        for (std::size_t b = 0; b < 256; ++b) {
            while (next[b] < end[b]) {
                const std::size_t to = byte(next[b]);
                if (to == b) {
                    ++next[b];
                } else {
                    Swap(next[b], next[to]++);
                }
            }
        }
        for (std::size_t b = 0, at = first; b < 256; at = end[b], ++b) {
            if (end[b] - at > 1) SortByKeys(at, end[b]);
        }
    }

    // Quicksort on the median of three, handing ranges that split badly too often to heapsort.
    template <bool kCollate>
    void Sort(std::size_t first, std::size_t last) {
        int depth = 0;
        for (std::size_t n = last - first; n > 1; n >>= 1) depth += 2;
        Sort<kCollate>(first, last, depth);
    }

    template <bool kCollate>
    void Sort(std::size_t first, std::size_t last, int depth) {
        while (last - first > kSmall) {
            if (depth-- == 0) {
                HeapSort<kCollate>(first, last);
                return;
            }
            MedianToFirst<kCollate>(first, first + 1, first + (last - first) / 2, last - 1);
            const std::size_t cut = Partition<kCollate>(first + 1, last, Get(first));
            Sort<kCollate>(cut, last, depth);
            last = cut;
        }
        InsertionSort<kCollate>(first, last);
    }

    template <bool kCollate>
    void MedianToFirst(std::size_t result, std::size_t a, std::size_t b, std::size_t c) {
        if (Less<kCollate>(a, b)) {
            if (Less<kCollate>(b, c)) Swap(result, b);
            else if (Less<kCollate>(a, c)) Swap(result, c);
            else Swap(result, a);
        } else if (Less<kCollate>(a, c)) {
            Swap(result, a);
        } else if (Less<kCollate>(b, c)) {
            Swap(result, c);
        } else {
            Swap(result, b);
        }
    }

    // The median of three before the range stops both scans.
    template <bool kCollate>
    std::size_t Partition(std::size_t first, std::size_t last, const Entry& pivot) {
        for (;;) {
            while (Less<kCollate>(Get(first), pivot)) ++first;
            --last;
            while (Less<kCollate>(pivot, Get(last))) --last;
            if (first >= last) return first;
            Swap(first, last);
            ++first;
        }
    }

    template <bool kCollate>
    void InsertionSort(std::size_t first, std::size_t last) {
        for (std::size_t i = first + 1; i < last; ++i) {
            const Entry entry = Get(i);
            std::size_t j = i;
            for (; j > first && Less<kCollate>(entry, Get(j - 1)); --j) Set(j, Get(j - 1));
            Set(j, entry);
        }
    }

    template <bool kCollate>
    void HeapSort(std::size_t first, std::size_t last) {
        const std::size_t n = last - first;
        for (std::size_t i = n / 2; i-- > 0;) SiftDown<kCollate>(first, i, n);
        for (std::size_t end = n; end > 1;) {
            --end;
            Swap(first, first + end);
            SiftDown<kCollate>(first, 0, end);
        }
    }

    template <bool kCollate>
    void SiftDown(std::size_t base, std::size_t i, std::size_t n) {
        for (;;) {
            std::size_t child = 2 * i + 1;
            if (child >= n) return;
            if (child + 1 < n && Less<kCollate>(base + child, base + child + 1)) ++child;
            if (!Less<kCollate>(base + i, base + child)) return;
            Swap(base + i, base + child);
            i = child;
        }
    }

    const char* buffer_;
    std::uint64_t* keys_;
    LineSpan* spans_;
};

}  // namespace

void SortedList::Assign(const std::vector<std::string>& texts) {
    auto data = std::make_shared<Data>();
    std::size_t total = 0;
    for (const auto& text : texts) total += text.size();
    data->Grown.reserve(total);
    data->Spans.reserve(texts.size());
    data->Keys.reserve(texts.size());
    for (const auto& text : texts) {
        data->Spans.push_back({data->Grown.size(), text.size()});
        data->Keys.push_back(CollationKey(text));
        data->Grown += text;
    }
    data->Live = total;
    Sort(*data);
    data_ = std::move(data);
}

void SortedList::Adopt(platform::FileBytes bytes, std::vector<LineSpan> spans) {
    auto data = std::make_shared<Data>();
    data->File = std::move(bytes);
    data->InFile = true;
    data->Spans = std::move(spans);
    data->Keys.resize(data->Spans.size());
    const char* buffer = data->File.Data();
    for (std::size_t i = 0; i < data->Spans.size(); ++i) {
        const LineSpan span = data->Spans[i];
        data->Keys[i] = CollationKey({buffer + span.Start, span.Length});
        data->Live += span.Length;
    }
    Sort(*data);
    data_ = std::move(data);
}

void SortedList::Sort(Data& data) {
    IndexSort(data.Buffer(), data.Keys.data(), data.Spans.data()).Run(data.Spans.size());
}

std::shared_ptr<SortedList::Data> SortedList::Compacted(const Data& data, std::size_t extra) {
    auto out = std::make_shared<Data>();
    out->Grown.reserve(data.Live + extra);
    out->Spans.reserve(data.Spans.size() + (extra > 0 ? 1 : 0));
    out->Keys.reserve(data.Keys.size() + (extra > 0 ? 1 : 0));
    out->Keys = data.Keys;
    for (std::size_t i = 0; i < data.Spans.size(); ++i) {
        out->Spans.push_back({out->Grown.size(), data.Spans[i].Length});
        out->Grown += data.Text(i);
    }
    out->Live = data.Live;
    return out;
}

SortedList::Data& SortedList::Mutable() {
    if (!data_) {
        data_ = std::make_shared<Data>();
    } else if (data_.use_count() > 1) {
        data_ = Compacted(*data_, 0);
    }
    return *data_;
}

std::string_view SortedList::At(std::size_t index) const {
    if (index >= Size()) throw std::out_of_range("SortedList::At");
    return data_->Text(index);
}

std::size_t SortedList::PlaceOf(std::string_view text) const {
    if (!data_) return 0;
    const Data& data = *data_;
    const std::uint64_t key = CollationKey(text);
    std::size_t low = 0, high = data.Spans.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const bool before = key != data.Keys[middle] ? key < data.Keys[middle] : Collate(text, data.Text(middle)) < 0;
        if (before) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

std::size_t SortedList::Insert(std::string_view text) {
    const std::size_t index = PlaceOf(text);
    Data* data = &Mutable();
    // The text may be one of the list's own, which growing the buffer would move.
    std::string own;
    const char* buffer = data->Buffer();
    if (std::greater_equal<>()(text.data(), buffer) &&
        std::less<>()(text.data(), buffer + (data->InFile ? data->File.Size() : data->Grown.capacity()))) {
        own.assign(text);
        text = own;
    }
    // A file's buffer cannot grow: the texts move to one that can, as a copy would move them.
    if (data->InFile) {
        data_ = Compacted(*data, text.size());
        data = data_.get();
    }
    const LineSpan span{data->Grown.size(), text.size()};
    data->Grown += text;
    data->Keys.insert(data->Keys.begin() + static_cast<std::ptrdiff_t>(index), CollationKey(text));
    try {
        data->Spans.insert(data->Spans.begin() + static_cast<std::ptrdiff_t>(index), span);
    } catch (...) {
        data->Keys.erase(data->Keys.begin() + static_cast<std::ptrdiff_t>(index));
        data->Grown.resize(span.Start);
        throw;
    }
    data->Live += text.size();
    return index;
}

void SortedList::RemoveAt(std::size_t index) {
    if (index >= Size()) return;
    Data& data = Mutable();
    const std::size_t length = data.Spans[index].Length;
    data.Spans.erase(data.Spans.begin() + static_cast<std::ptrdiff_t>(index));
    data.Keys.erase(data.Keys.begin() + static_cast<std::ptrdiff_t>(index));
    data.Live -= length;
    data.Garbage += length;
    if (data.Garbage > data.Live) data_ = Compacted(data, 0);
}

std::size_t SortedList::FindPrefix(std::string_view prefix) const {
    // Texts that begin with the prefix, letter case ignored, share its letters: they stand together, from
    // the first text whose beginning does not sort before the prefix's letters.
    auto head = [&](std::string_view text) { return text.substr(0, prefix.size()); };
    const auto first = std::partition_point(
        begin(), end(), [&](std::string_view text) { return ComparePrimary(head(text), prefix) < 0; });
    for (auto it = first; it != end() && ComparePrimary(head(*it), prefix) == 0; ++it) {
        if (StartsWithIgnoringCase(*it, prefix)) return static_cast<std::size_t>(it - begin());
    }
    return Size();
}

std::vector<std::string> SortedList::Items() const { return {begin(), end()}; }

bool SortedList::operator==(const SortedList& other) const noexcept {
    if (data_ == other.data_) return true;
    if (Size() != other.Size()) return false;
    return std::equal(begin(), end(), other.begin());
}

}  // namespace vornik::store
