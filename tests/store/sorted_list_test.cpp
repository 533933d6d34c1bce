#include "store/sorted_list.h"

#include "store/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace vornik::store {
namespace {

using Lines = std::vector<std::string>;

// Random texts of the kinds that make a sort by keys go wrong: every byte, texts that share more letters
// than a key holds and differ only in accents, letter case or a trailing blank, equal texts, and texts that
// are prefixes of one another.
struct Kind {
    const char* name;
    std::function<std::string(std::mt19937&)> text;
};

std::string RandomText(std::mt19937& random, std::string_view alphabet, std::size_t maxLength) {
    std::string text(random() % (maxLength + 1), ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
}

std::string AllBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// Hungarian vowels in both cases with and without accents (Windows-1250), blanks, digits and a semicolon.
constexpr std::string_view kNameLetters =
    "aA\xE1\xC1"
    "eE\xE9\xC9"
    "oO\xF3\xD3\xF6\xD6\xF5\xD5"
    "uU\xFA\xFC\xDC\xFB\xDB"
    "sSzZ  09;";

const Kind kKinds[] = {
    {"any byte", [](std::mt19937& r) { return RandomText(r, AllBytes(), 12); }},
    {"few letters, long shared beginnings", [](std::mt19937& r) { return RandomText(r, kNameLetters, 14); }},
    {"prefixes and equals",
     [](std::mt19937& r) {
         static const Lines pool = [] {
             std::mt19937 seed(99);
             Lines texts;
             for (int i = 0; i < 40; ++i) texts.push_back(RandomText(seed, kNameLetters, 16));
             return texts;
         }();
         std::string text = pool[r() % pool.size()];
         switch (r() % 4) {
         case 0: return text.substr(0, r() % (text.size() + 1));
         case 1: return text + " ";
         case 2: return text + static_cast<char>(r() % 256);
         default: return text;
         }
     }},
};

Lines Texts(const Kind& kind, std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Lines texts(count);
    for (auto& text : texts) text = kind.text(random);
    return texts;
}

Lines Reference(Lines texts) {
    std::stable_sort(texts.begin(), texts.end(), CollateLess{});
    return texts;
}

TEST(SortedList, SortsLargeRandomListsAsAStableSortByTheCollationDoes) {
    for (const Kind& kind : kKinds) {
        const Lines texts = Texts(kind, 30000, 1);
        EXPECT_TRUE(SortedList(texts).Items() == Reference(texts)) << kind.name;
        // As a file the program wrote gives them, and so nearly that only the last pair is out of order.
        const Lines sorted = Reference(texts);
        EXPECT_TRUE(SortedList(sorted).Items() == sorted) << kind.name;
        Lines lastPairSwapped = sorted;
        std::swap(lastPairSwapped[lastPairSwapped.size() - 2], lastPairSwapped.back());
        EXPECT_TRUE(SortedList(lastPairSwapped).Items() == Reference(lastPairSwapped)) << kind.name;
    }
}

TEST(SortedList, PlacesInsertsRemovesAndFindsAsTheSortedTextsWould) {
    for (const Kind& kind : kKinds) {
        Lines expected = Reference(Texts(kind, 5000, 2));
        SortedList list(expected);
        std::mt19937 random(3);
        for (int step = 0; step < 3000; ++step) {
            const std::string text = kind.text(random);
            const auto place =
                std::upper_bound(expected.begin(), expected.end(), text, CollateLess{}) - expected.begin();
            ASSERT_EQ(list.PlaceOf(text), static_cast<std::size_t>(place)) << kind.name;
            ASSERT_EQ(list.Insert(text), static_cast<std::size_t>(place)) << kind.name;
            expected.insert(expected.begin() + place, text);
            // Removing more than is added, now and then, leaves the buffer mostly unused and makes it shrink.
            for (int removed = 0; removed < 2 && !expected.empty() && step % 3 == 0; ++removed) {
                const std::size_t index = random() % expected.size();
                list.RemoveAt(index);
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(index));
            }
            const std::string prefix = kind.text(random).substr(0, random() % 4);
            const auto found = std::find_if(expected.begin(), expected.end(),
                                            [&](const std::string& t) { return StartsWithIgnoringCase(t, prefix); });
            ASSERT_EQ(list.FindPrefix(prefix), static_cast<std::size_t>(found - expected.begin())) << kind.name;
        }
        EXPECT_TRUE(list.Items() == expected) << kind.name;
    }
}

TEST(SortedList, InsertsAnEntryOfItsOwnAndKeepsIt) {
    SortedList list(Lines{"b", "a"});
    for (int i = 0; i < 100; ++i) list.Insert(list.At(1));
    EXPECT_EQ(list.Size(), 102u);
    EXPECT_EQ(list.At(0), "a");
    EXPECT_EQ(list.At(101), "b");
    EXPECT_THROW(list.At(102), std::out_of_range);
}

TEST(SortedList, ACopyNeverSeesTheOriginalsChangesNorTheOriginalTheCopys) {
    const Lines texts{"b", "a", "c", "a"};
    const Lines sorted{"a", "a", "b", "c"};
    const std::pair<const char*, std::function<void(SortedList&)>> changes[] = {
        {"insert", [](SortedList& l) { l.Insert("aa"); }},
        {"remove", [](SortedList& l) { l.RemoveAt(0); }},
        {"assign", [](SortedList& l) { l.Assign({"x"}); }},
        {"clear", [](SortedList& l) { l.Clear(); }},
        {"move from", [](SortedList& l) { SortedList taken = std::move(l); }},
    };
    for (const auto& [name, change] : changes) {
        for (bool changeCopy : {false, true}) {
            SortedList original(texts);
            SortedList copy = original;
            // A copy is the same texts in the same place, not texts copied.
            EXPECT_EQ(copy.At(0).data(), original.At(0).data()) << name;
            SortedList& changed = changeCopy ? copy : original;
            const SortedList& kept = changeCopy ? original : copy;
            const std::string_view first = kept.At(0);
            change(changed);
            EXPECT_EQ(kept.Items(), sorted) << name;
            // What the unchanged list gave before still holds.
            EXPECT_EQ(first, "a") << name;
            EXPECT_FALSE(changed == kept) << name;
        }
    }
}

TEST(SortedList, CopiesThatChangeAlikeStayEqual) {
    SortedList a(Lines{"b", "a"});
    SortedList b = a;
    a.Insert("c");
    b.Insert("c");
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.Items(), (Lines{"a", "b", "c"}));
    EXPECT_TRUE(SortedList() == SortedList(Lines{}));
}

}  // namespace
}  // namespace vornik::store
