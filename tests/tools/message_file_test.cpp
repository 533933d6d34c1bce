/*
 * Checks the tools' message-file helpers against literal bytes and exact results. It covers
 * parsing a number line and its CR LF text, recognising message files by name, and writing
 * one-line JSON journal records that carry a file's identity and reading that identity back. It
 * also covers reading names that are not UTF-8 as Windows-1250, and filling command templates.
 * Problem strings are compared word for word, so changing their wording breaks these tests.
 */
#include "message_file.h"

#include "store/cp1250.h"

#include <gtest/gtest.h>

namespace vornik::tools {
namespace {

TEST(MessageFile, ParsesTheNumberLineAndTheText) {
    struct Case {
        std::string bytes;
        std::string number;
        std::string text;
        std::string problem;
    };
    // Inner CR LF line ends become LF and the final one is dropped, so "elso\r\nmasodik\r\n" gives
    // "elso\nmasodik". Two empty lines after the number give "\n". Text bytes are read as
    // Windows-1250, so "\xF5r\xFCl\xF6k" becomes "őrülök". Empty input reports the missing line
    // end, not the missing number.
    const Case cases[] = {
        {"123\r\nHello\r\n", "123", "Hello", ""},
        {"+3630\r\nelso\r\nmasodik\r\n", "+3630", "elso\nmasodik", ""},
        {"1\r\n\xF5r\xFCl\xF6k\r\n", "1", "őrülök", ""},
        {"1\r\nno final line end", "1", "no final line end", ""},
        {"1\r\n  \r\n", "1", "  ", ""},
        {"1\r\n\r\n\r\n", "1", "\n", ""},
        {"123", "", "", "no line end after the number"},
        {"123\r\n", "", "", "no text after the number"},
        {"\r\nHello\r\n", "", "", "no phone number on the first line"},
        {"", "", "", "no line end after the number"},
    };
    for (const auto& c : cases) {
        const ParsedMessage parsed = ParseMessageFile(c.bytes);
        if (c.problem.empty()) {
            ASSERT_TRUE(parsed.Parsed.has_value()) << c.bytes << ": " << parsed.Problem;
            EXPECT_EQ(parsed.Parsed->Number, c.number);
            EXPECT_EQ(parsed.Parsed->Text, c.text);
        } else {
            EXPECT_FALSE(parsed.Parsed.has_value()) << c.bytes;
            EXPECT_EQ(parsed.Problem, c.problem) << c.bytes;
        }
    }
}

TEST(MessageFile, OnlyTextFilesAreMessages) {
    // The extension is matched without regard to case. A bare ".txt" or a trailing ".tmp" is not a
    // message file.
    for (const char* name : {"PC011.txt", "17.TXT", "a.Txt"}) EXPECT_TRUE(IsMessageFileName(name)) << name;
    for (const char* name : {"outbox.$$$", "errorlog.$$$", ".txt", "a.txt.tmp", "journal.jsonl"}) {
        EXPECT_FALSE(IsMessageFileName(name)) << name;
    }
}

TEST(MessageFile, JournalRecordsAreOneLineOfJsonThatTellTheFilesIdentity) {
    const Message message{"+36 1", "a \"quoted\" \\ line\nnext\ttab \x01"};
    // The size 6 is the length of "1\r\nx\r\n", and the nanoseconds 5 are written as nine digits
    // after the point. The sum is taken from the identity, so the test does not depend on how it
    // is computed.
    const FileIdentity identity = IdentityOf("PC011.txt", "1\r\nx\r\n", 1700000000, 5);
    const std::string record = JournalRecord("2026-01-02T03:04:05+0100", identity, message);
    EXPECT_EQ(record, R"({"time":"2026-01-02T03:04:05+0100","file":"PC011.txt","size":6,)"
                      R"("written":"1700000000.000000005","sum":")" + identity.Sum + R"(","number":"+36 1",)"
                      R"("text":"a \"quoted\" \\ line\nnext\ttab \u0001"})");
    EXPECT_EQ(IdentityKeyOfRecord(record), IdentityKey(identity));

    // Another version of the file is another identity.
    EXPECT_NE(IdentityKey(IdentityOf("PC011.txt", "1\r\ny\r\n", 1700000000, 5)), IdentityKey(identity));
    // Changing only the nanoseconds of the write time already gives a different key.
    EXPECT_NE(IdentityKey(IdentityOf("PC011.txt", "1\r\nx\r\n", 1700000000, 6)), IdentityKey(identity));
    // A cut record, text that is not JSON, or a record without the identity fields yields no key.
    for (const char* other : {"", "{\"time\":\"t\",\"file\":\"a", "not json", "{\"time\":\"t\",\"file\":\"x\",\"number\":\"1\"}"}) {
        EXPECT_FALSE(IdentityKeyOfRecord(other).has_value()) << other;
    }
}

TEST(MessageFile, NamesThatAreNotUtf8AreReadAsWindows1250) {
    EXPECT_EQ(NameAsUtf8("PC\xF5" "1.txt"), "PC\xC5\x91" "1.txt");
    EXPECT_EQ(NameAsUtf8("Kimen\xC5\x91.txt"), "Kimen\xC5\x91.txt");
    // The record stays valid UTF-8 even though the name was not. Its key still equals the key
    // built from the raw name.
    const std::string record = JournalRecord("t", IdentityOf("PC\xF5" "1.txt", "1\r\nx\r\n", 1, 0), {"1", "x"});
    EXPECT_TRUE(store::IsValidUtf8(record));
    EXPECT_EQ(IdentityKeyOfRecord(record), IdentityKey(IdentityOf("PC\xF5" "1.txt", "1\r\nx\r\n", 1, 0)));
}

TEST(MessageFile, OnlyAFileThatEndsInALineEndIsWhole) {
    EXPECT_TRUE(EndsWithLineEnd("1\r\nx\r\n"));
    // Only a CR LF ending counts; a lone CR or a lone LF does not.
    for (const char* cut : {"", "1", "1\r\nx", "1\r\nx\r", "1\r\nx\n"}) EXPECT_FALSE(EndsWithLineEnd(cut)) << cut;
}

TEST(MessageFile, ArgumentsAreExpandedOnceEachStayingOneArgument) {
    // Placeholders are filled once. The "{number}" inside the text stays literal, and each
    // template element stays exactly one argument whatever quotes or shell characters it holds.
    const Message message{"123", "$(rm -rf /); {number} 'q' \"d\"\nline"};
    EXPECT_EQ(ExpandArguments({"send", "--to={number}", "{text}", "{text}{number}", "plain"}, message),
              (std::vector<std::string>{"send", "--to=123", message.Text, message.Text + "123", "plain"}));
}

}  // namespace
}  // namespace vornik::tools
