#include "message_file.h"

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
    for (const char* name : {"PC011.txt", "17.TXT", "a.Txt"}) EXPECT_TRUE(IsMessageFileName(name)) << name;
    for (const char* name : {"outbox.$$$", "errorlog.$$$", ".txt", "a.txt.tmp", "journal.jsonl"}) {
        EXPECT_FALSE(IsMessageFileName(name)) << name;
    }
}

TEST(MessageFile, JournalRecordsAreOneLineOfJson) {
    const Message message{"+36 1", "a \"quoted\" \\ line\nnext\ttab \x01"};
    EXPECT_EQ(JournalRecord("2026-01-02T03:04:05+0100", "PC011.txt", message),
              R"({"time":"2026-01-02T03:04:05+0100","file":"PC011.txt","number":"+36 1",)"
              R"("text":"a \"quoted\" \\ line\nnext\ttab \u0001"})");
}

TEST(MessageFile, ArgumentsAreExpandedOnceEachStayingOneArgument) {
    const Message message{"123", "$(rm -rf /); {number} 'q' \"d\"\nline"};
    EXPECT_EQ(ExpandArguments({"send", "--to={number}", "{text}", "{text}{number}", "plain"}, message),
              (std::vector<std::string>{"send", "--to=123", message.Text, message.Text + "123", "plain"}));
}

}  // namespace
}  // namespace vornik::tools
