#include "store/sorted_list.h"

#include "store/collation.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <stdexcept>

namespace vornik::store {

namespace {

// Sorts the index's two arrays, keys and places, together. The standard sort takes one array only, and an
// array of pairs built for the whole index would make it half as large again at its largest, during a
// million-line load: a radix sort orders the arrays in place, and pairs are built only for the small runs it
// leaves, and for runs of texts with the very same letters (which only a list of many equal contacts makes
// large).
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
    // Below this many entries, a pass over the 256 values of a byte costs more than comparing.
    static constexpr std::size_t kRadixLeast = 256;
    // The texts of a run lie anywhere in the buffer: each is asked for this many texts ahead of its use.
    static constexpr std::size_t kAhead = 16;
    static void Prefetch(const char* byte) noexcept {
#if defined(__GNUC__) || defined(__clang__)
        __builtin_prefetch(byte);
#else
        (void)byte;
#endif
    }
    // Beyond this many bytes of equal letters, the collation settles the order at once.
    static constexpr std::size_t kDeepest = 8;

    std::string_view Text(const LineSpan& span) const noexcept { return {buffer_ + span.Start, span.Length}; }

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
        if (shared == 0 || depth + 1 == kDeepest) {
            SortRun(first, last,
                    [&](const Entry& a, const Entry& b) { return Collate(Text(a.Span), Text(b.Span)) < 0; });
            return;
        }
        const std::size_t skip = (depth + 1) * kCollationKeyBytes;
        for (std::size_t i = first; i < last; ++i) {
            if (i + kAhead < last) {
                const LineSpan ahead = spans_[i + kAhead];
                Prefetch(buffer_ + ahead.Start + std::min(skip, ahead.Length));
            }
            const std::string_view text = Text(spans_[i]);
            keys_[i] = CollationKey(text.substr(std::min(skip, text.size())));
        }
        SortByKeys(first, last);
        SettleEqualKeys(first, last, depth + 1);
        std::fill(keys_ + first, keys_ + last, shared);
    }

    // By the keys alone, a byte of them at a time from the first byte where they differ, in place: a
    // phonebook's keys share most of their bytes, which a radix sort passes over in one look where a
    // comparison sort would compare them again and again.
    void SortByKeys(std::size_t first, std::size_t last) {
        if (last - first < kRadixLeast) {
            SortRun(first, last, [](const Entry& a, const Entry& b) { return a.Key < b.Key; });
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
                    std::swap(keys_[next[b]], keys_[next[to]]);
                    std::swap(spans_[next[b]], spans_[next[to]]);
                    ++next[to];
                }
            }
        }
        for (std::size_t b = 0, at = first; b < 256; at = end[b], ++b) {
            if (end[b] - at > 1) SortByKeys(at, end[b]);
        }
    }

    // A run sorted as pairs by the standard sort, in a scratch array that every run reuses.
    template <typename Less>
    void SortRun(std::size_t first, std::size_t last, Less less) {
        scratch_.clear();
        for (std::size_t i = first; i < last; ++i) scratch_.push_back({keys_[i], spans_[i]});
        std::sort(scratch_.begin(), scratch_.end(), less);
        for (std::size_t i = first; i < last; ++i) {
            keys_[i] = scratch_[i - first].Key;
            spans_[i] = scratch_[i - first].Span;
        }
    }

    const char* buffer_;
    std::uint64_t* keys_;
    LineSpan* spans_;
    std::vector<Entry> scratch_;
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
    // A phonebook or group the program wrote is in order already: one look along it then does. A list out of
    // order is told at its first pair out of order, mostly within its first entries.
    bool inOrder = true;
    for (std::size_t i = 1; i < data.Spans.size() && inOrder; ++i) {
        inOrder = data.Keys[i - 1] < data.Keys[i] ||
                  (data.Keys[i - 1] == data.Keys[i] && Collate(data.Text(i - 1), data.Text(i)) <= 0);
    }
    if (inOrder) return;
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
