#include "foundation/TextScan.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(TextScan, LineEndsAndBlanks) {
    EXPECT_EQ(FindLineEnd("ab\r\ncd", 0), 2u);
    EXPECT_EQ(FindLineEnd("ab\ncd", 3), 5u);
    EXPECT_EQ(FindLineEnd(std::string_view("ab\0cd", 5), 0), 2u);
    EXPECT_EQ(FindLineEnd("", 0), 0u);

    struct Case { const char* text; size_t after; };
    const Case ends[] = {{"\r\nx", 2}, {"\rx", 1}, {"\nx", 1}, {"\n\rx", 1}, {"\r\rx", 1}, {"x", 0}, {"", 0}};
    for (const auto& c : ends) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        TTextCursor cursor(c.text);
        SkipLineEnd(cursor);
        EXPECT_EQ(cursor.pos, c.after);
    }
    EXPECT_EQ(SkipBlanks(" \t\r\n x", 0), 5u);
    EXPECT_EQ(SkipBlanks("   ", 1), 3u);
}

TEST(TextScan, ReadLineWalksEveryKindOfLineEnd) {
    const std::string text = "a\r\nb\rc\n\nd";
    TTextCursor cursor(text);
    std::vector<std::string> lines;
    while (!cursor.AtEnd()) lines.push_back(ReadLine(cursor));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "", "d"}));
    EXPECT_EQ(ReadLine(cursor), "");
    EXPECT_EQ(cursor.pos, text.size());
}

TEST(TextScan, TakeHeadAndTakeToken) {
    struct Case { const char* text; const char* head; const char* rest; };
    const Case cases[] = {
        {"a,b,c", "a", "b,c"}, {"abc", "abc", ""}, {"abc,", "abc", ""},
        {",x", "", "x"},       {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string variable = c.text;
        EXPECT_EQ(TakeHead(variable, ','), c.head);
        EXPECT_EQ(variable, c.rest);

        TTextCursor cursor(c.text);
        EXPECT_EQ(TakeToken(cursor, ','), c.head);
        EXPECT_EQ(cursor.text.substr(cursor.pos), c.rest);
        EXPECT_EQ(FirstField(c.text, ','), c.head);
    }
    // A cursor stops at a NUL as at the end of the text.
    TTextCursor cursor(std::string_view("ab\0,c", 5));
    EXPECT_EQ(TakeToken(cursor, ','), "ab");
    EXPECT_TRUE(cursor.AtEnd());
}

TEST(TextScan, ReadQuoted) {
    struct Case { const char* text; const char* value; size_t after; };
    const Case cases[] = {
        {"\"Smith\" rest", "Smith", 7},
        {"\"O\"\"Brien\",2", "O\"Brien", 10},
        {"'it''s'", "it's", 7},
        {"\"\"", "", 2},
        {"\"\"\"\"", "\"", 4},
        {"\"open", "open", 5},         // no closing quote: all of it, cursor at the end
        {"\"a\"\"b", "a\"b", 5},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TTextCursor cursor(c.text);
        EXPECT_EQ(ReadQuoted(cursor), c.value);
        EXPECT_EQ(cursor.pos, c.after);
    }
    // The caller reads on after the quoted part.
    TTextCursor cursor("\"A \"\"B\"\",C\";next");
    EXPECT_EQ(ReadQuoted(cursor), "A \"B\",C");
    EXPECT_EQ(TakeToken(cursor, ';'), "");
    EXPECT_EQ(TakeToken(cursor, ';'), "next");
}

TEST(TextScan, ExtractBracketed) {
    struct Case { const char* text; size_t pos; const char* group; size_t after; };
    const Case cases[] = {
        {"f(a,b) x", 1, "a,b", 6},
        {"([a](b)) z", 0, "[a](b)", 8},
        {"{x}", 0, "x", 3},
        {"()", 0, "", 2},
        {"abc", 0, "", 1},            // opens nothing
        {"(a\\)b)", 0, "a\\)b", 6},   // a backslash keeps the group open
        {"'a(b)'", 0, "a(b)", 6},
        {"\"x\"y", 0, "x", 3},
        {"abc", 3, "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        size_t pos = c.pos;
        EXPECT_EQ(ExtractBracketed(c.text, pos), c.group);
        EXPECT_EQ(pos, c.after);
    }
}

TEST(TextScan, ExtractBracketedNamesTheMissingCloser) {
    struct Case { const char* text; const char* message; };
    const Case cases[] = {
        {"(abc", "Missing ) in \"(abc\""},
        {"(a\\)", "Missing ) in \"(a\\)\""},
        {"[(]", "Missing ) in \"[(]\""},
        {"'a(b'", "Missing ' in \"'a(b'\""},  // quotes do not protect brackets
        {"{\"x}", "Missing \" in \"{\"x}\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        size_t pos = 0;
        try {
            ExtractBracketed(c.text, pos);
            ADD_FAILURE() << "no error";
        } catch (const ETextError& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(pos, 0u);
        }
    }
}

TEST(TextScan, FindCharAndCountChar) {
    const std::string text = "a,b,c,";
    EXPECT_EQ(FindChar(text, 0, text.size(), ','), 1u);
    EXPECT_EQ(FindChar(text, 2, text.size(), ','), 3u);
    EXPECT_EQ(FindChar(text, 2, 3, ','), std::string_view::npos);
    EXPECT_EQ(FindChar(text, 3, 3, ','), std::string_view::npos);
    EXPECT_EQ(FindChar(text, 4, 2, ','), std::string_view::npos);
    EXPECT_EQ(FindChar(text, 4, 99, ','), 5u);

    EXPECT_EQ(CountChar(text, ','), 3);
    EXPECT_EQ(CountChar(text, '\0'), 1);  // the terminating NUL
    EXPECT_EQ(CountChar(std::string_view("a,\0,", 4), ','), 1);
    EXPECT_EQ(CountChar(text, 0, text.size(), ','), 2);  // the last byte of the range not counted
    EXPECT_EQ(CountChar(text, 0, 5, ','), 2);
    EXPECT_EQ(CountChar(text, 2, 2, ','), 0);
    EXPECT_EQ(CountChar(text, 3, 2, ','), -1);
}

}  // namespace
}  // namespace korvex
