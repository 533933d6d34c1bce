/*
 * Checks the store's text rules against fixed input and output pairs, and checks LoadTrimmedLines
 * and LoadTrimmedLinesIfPresent against files written byte for byte in a fresh start directory.
 * Each rule case pairs a function with its input and expected output, so one loop reports every
 * mismatch under the rule's name. The load tests rewrite f.txt before each call. A planted read
 * fault shows which lines survive a failure in either loader.
 */
#include "store/text_rules.h"

#include "store/text_file.h"
#include "support/file_error_check.h"
#include "support/start_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace vornik::store {
namespace {

// The rule name only labels the failure message; apply takes any string-to-string rule, so one
// table covers them all.
struct RuleCase {
    const char* rule;
    std::function<std::string(const std::string&)> apply;
    std::string input;
    std::string expected;
};

TEST(TextRules, GiveTheDocumentedResults) {
    // These cases pin that TrimBlanks trims only the plain space: a tab, byte 0xA0 and CR LF stay,
    // and so does a space that they shield. BreaksToSpaces turns each CR and each LF into one
    // space, so "a\r\nb" gets two. PhoneOfContact keeps what follows the first ';' and keeps the
    // whole text when there is none.
    const RuleCase cases[] = {
        {"TrimBlanks", TrimBlanks, "  a b  ", "a b"},
        {"TrimBlanks", TrimBlanks, "\ta ", "\ta"},
        {"TrimBlanks", TrimBlanks, "a \xA0", "a \xA0"},
        {"TrimBlanks", TrimBlanks, "   ", ""},
        {"TrimBlanks", TrimBlanks, "\r\n", "\r\n"},
        {"RemoveSpaces", RemoveSpaces, " Csoport 1 ", "Csoport1"},
        {"RemoveSpacesAndDashes", RemoveSpacesAndDashes, "+1 2-3", "+123"},
        {"RemoveSpacesAndDashes", RemoveSpacesAndDashes, "+36 30-123 45 67", "+36301234567"},
        {"RemoveSpacesAndDashes", RemoveSpacesAndDashes, "- -", ""},
        {"RemoveDots", RemoveDots, "1.2.3.", "123"},
        {"RemoveDots", RemoveDots, "2024-03-15", "2024-03-15"},
        {"BreaksToSpaces", BreaksToSpaces, "a\r\nb", "a  b"},
        {"BreaksToSpaces", BreaksToSpaces, "a\nb", "a b"},
        {"BreaksToSpaces", BreaksToSpaces, "a\r\n", "a  "},
        {"PhoneOfContact", PhoneOfContact, "name;+361", "+361"},
        {"PhoneOfContact", PhoneOfContact, "a;b;c", "b;c"},
        {"PhoneOfContact", PhoneOfContact, "abc", "abc"},
        {"PhoneOfContact", PhoneOfContact, "name;", ""},
        {"PhoneOfContact", PhoneOfContact, "", ""},
        {"GroupKey", GroupKey, "Team A b", "TeamAb"},
        {"GroupKey", GroupKey, "Kis Csop", "KisCsop"},
    };
    for (const auto& c : cases) {
        // All cases share this one check, so the rule and its input go into the message to tell
        // them apart.
        EXPECT_EQ(c.apply(c.input), c.expected) << c.rule << "('" << c.input << "')";
    }
}

class LoadTrimmedLinesTest : public test::StartDirTest {};

TEST_F(LoadTrimmedLinesTest, TrimsEveryLineAndKeepsEmptyOnes) {
    // CR LF and a bare LF both end a line, and a final line end adds no empty line. Byte 0x1A ends
    // the reading, so the "b" after it is dropped. A 300-byte line comes back whole.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"   \r\n", {""}},
        {"a\r\n\x1A" "b\r\n", {"a"}},
        {"  x y  \nz ", {"x y", "z"}},
        {std::string(300, 'q') + "\r\n", {std::string(300, 'q')}},
    };
    for (const auto& [bytes, lines] : cases) {
        // Writing the same name truncates it, so each case reads only its own bytes.
        WriteBytes("f.txt", bytes);
        EXPECT_EQ(LoadTrimmedLines("f.txt"), lines) << testing::PrintToString(bytes);
    }
}

TEST_F(LoadTrimmedLinesTest, AFileThatMayBeAbsentAddsItsLinesOrNothing) {
    // The vector starts with "kept" to show that the IfPresent loader appends rather than
    // replaces. It leaves the vector alone when the name is missing or is a directory.
    std::vector<std::string> lines{"kept"};
    EXPECT_FALSE(LoadTrimmedLinesIfPresent("missing.txt", lines));
    std::filesystem::create_directory("dir.txt");
    EXPECT_FALSE(LoadTrimmedLinesIfPresent("dir.txt", lines));
    EXPECT_EQ(lines, std::vector<std::string>{"kept"});

    WriteBytes("f.txt", " a \r\nb\r\nc\r\n");
    EXPECT_TRUE(LoadTrimmedLinesIfPresent("f.txt", lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", "a", "b", "c"}));
}

TEST_F(LoadTrimmedLinesTest, AfterAFailureTheLinesReadBeforeItStay) {
    WriteBytes("f.txt", " a \r\nb\r\nc\r\n");
    // Both loaders go through the same fault; the IfPresent one still fails on a read error and
    // only returns false for an absent file.
    for (bool mayBeAbsent : {false, true}) {
        std::vector<std::string> lines;
        // The fault hits the third line read of f.txt, so the expectation below shows that "a" and
        // "b", trimmed, are already in the vector when the error comes.
        InjectFileFault({FileStep::ReadLine, FileErrorKind::IoError, "f.txt", 3});
        const auto load = [&] {
            if (mayBeAbsent) {
                LoadTrimmedLinesIfPresent("f.txt", lines);
            } else {
                LoadTrimmedLines("f.txt", lines);
            }
        };
        EXPECT_TRUE(test::FailsWith(load, FileErrorKind::IoError, "f.txt"));
        EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
    }
}

}  // namespace
}  // namespace vornik::store
