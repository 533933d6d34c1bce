#include "json_line.h"

#include "check_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace vornik::test {
namespace {

// The checker must refuse what is broken, or every journal would pass.
TEST(JsonLineTest, TakesWholeRecordsAndRefusesBrokenOnes) {
    JsonMembers fields;
    EXPECT_EQ(JsonLineProblem(R"({"time":"t","file":"PC011.txt","size":12,"sum":null,"x":[1,-2.5e+3,{"a":true}],)"
                              R"("text":"\u00c1rv\u00edz \"q\" \\ \/ \n\ud83d\ude00 \u00e9 árvíz ő 😀"})",
                              fields),
              "");
    EXPECT_EQ(fields["file"], "PC011.txt");
    EXPECT_EQ(fields["text"], "Árvíz \"q\" \\ / \n😀 é árvíz ő 😀");
    // Values other than strings are given as they are written.
    EXPECT_EQ(fields["size"], "12");
    EXPECT_EQ(fields["sum"], "null");
    EXPECT_EQ(fields["x"], R"([1,-2.5e+3,{"a":true}])");

    const auto good = ReadJsonLine(R"({"file":"PC\u0151 \"1\".txt","size":12,"x":[1,{"y":null}],"t":"Ő"})");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->at("file"), "PC\xC5\x91 \"1\".txt");
    EXPECT_EQ(good->at("size"), "12");
    EXPECT_EQ(good->at("t"), "\xC5\x90");

    const std::string broken[] = {
        "",
        R"({"file":"PC011.txt","text":"cut by a ki)",
        R"({"file":"a"}{"file":"b"})",
        R"({"file":"a",})",
        R"({"file":"a","file":"b"})",
        R"(["file"])",
        R"({"n":01})",
        R"({"n":1.})",
        R"({"n":tru})",
        "{\"text\":\"tab\tinside\"}",
        R"({"text":"\x"})",
        R"({"text":"\u12G4"})",
        R"({"text":"\ud83d"})",
        R"({"text":"\ude00\ud83d"})",
        "{\"text\":\"\xE9kezet\"}",        // Windows-1250, not UTF-8
        "{\"text\":\"\xC3\"}",             // a cut two-byte character
        "{\"text\":\"\xC0\xAF\"}",         // an overlong '/'
        "{\"text\":\"\xE0\x80\xAF\"}",     // an overlong '/' in three bytes
        "{\"text\":\"\xED\xA0\x80\"}",     // a surrogate in UTF-8
        "{\"text\":\"\xF4\x90\x80\x80\"}", // above U+10FFFF
        "{\"text\":\"\x80\"}",             // a continuation byte alone
        "{\"text\":\"a\"}\xC3\xA9",        // a character outside the object
        std::string(R"({"file":"PC)") + "\xF5" + R"(01.txt"})",  // Windows-1250, not UTF-8
        R"({"a":"\ud800"})",
        R"({"a":1,})",
        R"({"a":"x"}{"b":"y"})",
        R"({"a":"tab	in"})",
        R"({"a":01})",
        R"({"time":"2026-01-01","si)",
        "{\"a\":\"\xC0\xAF\"}",
        R"({"a":1,"a":2})",
        // A NUL right after the object, which a C string could not hold.
        std::string("{\"file\":\"a\"}\0", 13),
    };
    for (const std::string& line : broken) {
        JsonMembers ignored;
        EXPECT_NE(JsonLineProblem(line, ignored), "") << "taken as a whole record: " << Shown(line);
        EXPECT_FALSE(ReadJsonLine(line).has_value()) << "taken as a whole record: " << Shown(line);
    }
}

}  // namespace
}  // namespace vornik::test
