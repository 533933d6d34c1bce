/*
 * Tests the Hungarian collation on CP1250 bytes (Collate, CollationKey, ComparePrimary) and
 * SortedList, which keeps its items in that order. The expected order puts the empty text and a
 * leading space first, then digits, then letters. Among texts that differ only so, an unaccented
 * letter comes before its accented form and lower case before upper. Random texts check that keys
 * never contradict Collate.
 */
#include "store/collation.h"
#include "store/cp1250.h"
#include "store/sorted_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace vornik::store {
namespace {

// The value() call throws for a letter CP1250 cannot hold.
std::string B(const char* utf8) { return Cp1250FromUtf8(utf8).value(); }

std::vector<std::string> Bytes(std::initializer_list<const char*> utf8) {
    std::vector<std::string> out;
    for (const char* s : utf8) out.push_back(B(s));
    return out;
}

TEST(Collation, SortsTheWayAHungarianReaderExpects) {
    const auto expected = Bytes({"", " Zoli", "06 1 234", "1abc", "adam", "Adam", "ádám", "Ádám", "Anna",
                                 "Béla", "Oszkár", "Ödön", "Őrs", "Péter", "Ubul", "Üdvöske", "Vilma",
                                 "zsuzsa", "Zsuzsa"});
    std::vector<std::string> shuffled = expected;
    // A fixed seed makes every shuffle repeatable, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        SortedList list(shuffled);
        EXPECT_EQ(list.Items(), expected);
    }
    // The same texts after a long beginning they share, as neighbours in a phonebook have: the order is
    // settled where they part, at every level.
    const std::string shared = B("Kovács Ádám Péterné 1");
    std::vector<std::string> behind;
    for (const auto& text : expected) behind.push_back(shared + text);
    std::vector<std::string> behindShuffled = behind;
    std::shuffle(behindShuffled.begin(), behindShuffled.end(), random);
    EXPECT_EQ(SortedList(behindShuffled).Items(), behind);
    for (std::size_t i = 0; i + 1 < behind.size(); ++i) EXPECT_LT(Collate(behind[i], behind[i + 1]), 0) << i;
}

TEST(Collation, IsTotalOnlyEqualTextsCompareEqual) {
    // The variants differ only by accent, case or trailing white space. Each must still compare
    // unequal to the others, and swapping the operands must flip the sign.
    const auto texts = Bytes({"a", "A", "á", "Á", "a ", "a\t", "ä", "a\xC2\xA0"});
    for (const auto& a : texts) {
        for (const auto& b : texts) {
            EXPECT_EQ(Collate(a, b) == 0, a == b);
            EXPECT_EQ(Collate(a, b), -Collate(b, a));
        }
    }
}

TEST(Collation, KeysOrderTextsAsTheCollationDoesWhereverTheyDiffer) {
    // Texts of every byte, and of few letters, so that many share the letters a key holds.
    const std::string alphabets[] = {std::string(), B("aAáÁoOöÖőŐ 0;")};
    std::mt19937 random(11);
    for (const std::string& alphabet : alphabets) {
        std::vector<std::string> texts(4000);
        for (auto& text : texts) {
            // Texts run from 0 to 11 bytes.
            text.resize(random() % 12);
            for (char& c : text) {
                c = static_cast<char>(alphabet.empty() ? random() % 256 : alphabet[random() % alphabet.size()]);
            }
        }
        for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
            // Each text is paired with its neighbour and with its own first three bytes, so
            // prefixes are compared too.
            for (const auto& [a, b] : {std::pair{texts[i], texts[i + 1]}, std::pair{texts[i], texts[i].substr(0, 3)}}) {
                const auto keyA = CollationKey(a), keyB = CollationKey(b);
                if (keyA != keyB) {
                    EXPECT_EQ(keyA < keyB, Collate(a, b) < 0)
                        << testing::PrintToString(a) << " " << testing::PrintToString(b);
                }
                // Texts whose first bytes' letters agree differ only where the key does not look.
                if (ComparePrimary(a.substr(0, 8), b.substr(0, 8)) == 0) {
                    EXPECT_EQ(keyA, keyB);
                }
            }
        }
    }
}

TEST(SortedList, InsertsAfterEqualTextsAndRemovesOneAtATime) {
    SortedList list(Bytes({"b", "a"}));
    // Insert returns the new index. An equal text goes after the existing one, so "a" lands at 1
    // in [a, b], and "c" lands at the end, at 3.
    EXPECT_EQ(list.Insert("a"), 1u);
    EXPECT_EQ(list.Insert("c"), 3u);
    EXPECT_EQ(list.Items(), Bytes({"a", "a", "b", "c"}));
    list.RemoveAt(0);
    EXPECT_EQ(list.Items(), Bytes({"a", "b", "c"}));
}

TEST(SortedList, FindsTheFirstEntryBeginningWithATextInAnyLetterCase) {
    // The constructor sorts the entries, which the assertion checks before the searches.
    const SortedList list(Bytes({"Anna;1", "adam;2", "Ádám;3", "Béla;4", "béla;5"}));
    ASSERT_EQ(list.Items(), Bytes({"adam;2", "Ádám;3", "Anna;1", "Béla;4", "béla;5"}));
    // FindPrefix ignores case but not accents: "AD" finds adam at 0, while "ád" finds Ádám at 1. A
    // prefix that no entry begins with, such as "x" or "annabella", returns the list's size, 5,
    // and the empty prefix returns 0.
    const std::pair<const char*, std::size_t> cases[] = {
        {"", 0}, {"a", 0}, {"AD", 0}, {"ád", 1}, {"ÁDÁM", 1}, {"an", 2}, {"B", 3}, {"BÉLA;5", 4}, {"x", 5},
        {"annabella", 5},
    };
    for (const auto& [prefix, index] : cases) EXPECT_EQ(list.FindPrefix(B(prefix)), index) << prefix;
}

}  // namespace
}  // namespace vornik::store
