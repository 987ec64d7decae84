#include "foundation/TextUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "CodePageGuard.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

using Strings = std::vector<std::string>;

// Czech text of the tests, written in UTF-8 and handed to the helpers in code page 1250.
std::string Cz(const char* utf8) { return FromUtf8(utf8, 1250); }

TEST(TextUtil, SplitJoinReplace) {
    struct Case { const char* text; const char* separator; Strings pieces; };
    const Case cases[] = {
        {"a;b;c", ";", {"a", "b", "c"}},
        {"a;b;", ";", {"a", "b", ""}},
        {"", ";", {""}},
        {";", ";", {"", ""}},
        {"a::b:c", "::", {"a", "b:c"}},
        {"aXb", "x", {"aXb"}},  // case-sensitive
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitText(c.text, c.separator), c.pieces);
        if (*c.separator) {
            EXPECT_EQ(JoinStrings(c.pieces, c.separator), c.text);
        }
    }
    Strings list{"old"};
    EXPECT_EQ(&SplitText("x,y", ",", list), &list);
    EXPECT_EQ(list, (Strings{"old", "x", "y"}));
    EXPECT_EQ(JoinStrings({}, ","), "");

    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAll("a.b.c", ".", "\r\n"), "a\r\nb\r\nc");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("abc", "B", "x"), "abc");
}

TEST(TextUtil, UpperCasesCzechThroughTheTable) {
    TAnsiCodePageGuard cp(1250);
    EXPECT_EQ(UpperCaseText(Cz("žluťoučký kůň úpěl ďábelské ódy")),
              Cz("ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY"));
    std::string buffer = Cz("šárka");
    UpperCaseBuffer(buffer.data(), 3);
    EXPECT_EQ(buffer, Cz("ŠÁRka"));
    EXPECT_EQ(UpperCaseText(Cz("ß §")), Cz("ß §"));  // no single upper-case byte
}

TEST(TextUtil, CompareNoCase) {
    TAnsiCodePageGuard cp(1250);
    const std::string lower = Cz("příliš žluťoučký");
    EXPECT_EQ(CompareTextNoCase(lower, UpperCaseText(lower)), 0);
    EXPECT_LT(CompareTextNoCase("abc", "ABCD"), 0);
    EXPECT_GT(CompareTextNoCase("abcd", "ABC"), 0);
    EXPECT_EQ(CompareTextNoCase("", ""), 0);
    EXPECT_EQ(CompareNoCase("a", "b", 1), 'A' - 'B');
    EXPECT_EQ(CompareNoCase("abc", "xyz", 0), 0);
    EXPECT_EQ(CompareNoCase("ab", "AB", 10), 0);       // both end within n
    EXPECT_EQ(CompareNoCase("ab", "ABc", 3), -'C');    // a text's end counts as NUL
    EXPECT_EQ(CompareNoCase("", "x", 1), -'X');

    struct Case { const char* a; const char* b; size_t n; bool same; };
    const Case starts[] = {
        {"Hello", "HELP", 3, true}, {"Hello", "HELP", 4, false}, {"ab", "AB", 5, true},
        {"ab", "xy", 5, true},  // both shorter than n: only the lengths count
        {"abc", "ab", 5, false}, {"abc", "ab", 2, true}, {"", "", 0, true},
    };
    for (const auto& c : starts) {
        SCOPED_TRACE(std::string(c.a) + "/" + c.b);
        EXPECT_EQ(SameStartNoCase(c.a, c.b, c.n), c.same);
    }
    EXPECT_TRUE(SameStartNoCase(Cz("Žák"), Cz("ŽÁK"), 3));
}

TEST(TextUtil, AsciiOnlyComparisonsKeepAccentedLettersApart) {
    TAnsiCodePageGuard cp(1250);
    struct Case { std::string a; std::string b; size_t n; bool same; };
    const Case cases[] = {
        {"Orders", "ORDERS", 6, true}, {"", "", 3, true}, {"a", "", 1, false}, {"", "a", 1, false},
        {"abc", "ABD", 2, true},       {"abc", "ABD", 3, false},
        {"ab", "ab", 5, true},         {"ab", "abc", 3, false},
        {Cz("ž"), Cz("Ž"), 1, false},  {Cz("čj"), Cz("čJ"), 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + "/" + c.b);
        EXPECT_EQ(SamePrefixNoCase(c.a, c.b, c.n), c.same);
    }
    EXPECT_TRUE(HasExtension("orders.DB", ".db"));
    EXPECT_TRUE(HasExtension("/data/x.y/ORDERS.Db", ".DB"));
    EXPECT_FALSE(HasExtension("orders.dbf", ".db"));
    EXPECT_FALSE(HasExtension("orders", ".db"));
    EXPECT_FALSE(HasExtension("/data/x.db/orders", ".db"));
    EXPECT_FALSE(HasExtension(Cz("a.Ž"), Cz(".ž")));
}

TEST(TextUtil, Bytes) {
    const char a[] = "abc";
    const char b[] = "abd";
    EXPECT_TRUE(SameBytes(a, b, 2));
    EXPECT_FALSE(SameBytes(a, b, 3));
    EXPECT_TRUE(SameBytes(a, b, 0));
    EXPECT_FALSE(SameBytes(nullptr, b, 0));
    EXPECT_FALSE(SameBytes(a, nullptr, 1));
    char buffer[] = "abcdef";
    CopyBytes(buffer + 1, buffer, 4);  // overlapping
    EXPECT_STREQ(buffer, "aabcdf");
    ZeroBytes(buffer + 2, 2);
    EXPECT_EQ(std::string(buffer, 6), std::string("aa\0\0df", 6));
    EXPECT_EQ(LargerOf(3, 7), 7);
    EXPECT_EQ(LargerOf(-1, -5), -1);
}

TEST(TextUtil, Paths) {
    const std::string sep(1, kPathSeparator);
    EXPECT_EQ(AddTrailingBackslash("dir"), "dir" + sep);
    EXPECT_EQ(AddTrailingBackslash("dir" + sep), "dir" + sep);
    EXPECT_EQ(AddTrailingBackslash(""), "");
    EXPECT_EQ(RemoveTrailingBackslash("dir" + sep + sep), "dir" + sep);
    EXPECT_EQ(RemoveTrailingBackslash("dir"), "dir");
    EXPECT_EQ(RemoveTrailingBackslash(""), "");
}

class WholeFileTest : public ::testing::Test {
protected:
    std::string PathOf(const char* name) const { return (m_dir / name).string(); }

    test::TTempDir m_temp;
    std::filesystem::path m_dir = m_temp.Path();
};

TEST_F(WholeFileTest, RoundTripsBytesAndTruncates) {
    const std::string path = PathOf("t.txt");
    const std::string bytes("line1\r\n\0\xff\x9e end", 14);
    WriteWholeFile(path, bytes);
    EXPECT_EQ(ReadWholeFile(path), bytes);
    WriteWholeFile(path, "");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ReadWholeFile(path), "");
}

TEST_F(WholeFileTest, FailuresNameTheFile) {
    const std::string missing = PathOf("missing.txt");
    try {
        ReadWholeFile(missing);
        ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    EXPECT_THROW(WriteWholeFile(PathOf("no/such/dir.txt"), "x"), EFileError);
    EXPECT_THROW(ReadWholeFile(m_dir.string()), EFileError);  // a folder
}

}  // namespace
}  // namespace korvex
