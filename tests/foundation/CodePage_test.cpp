#include "foundation/CodePage.h"

#include <gtest/gtest.h>

#include <functional>

#include "CodePageGuard.h"

namespace korvex {
namespace {

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ECodePageError& e) {
        return e.what();
    }
    return "no error";
}

TEST(CodePage, EveryDefinedByteRoundTrips) {
    EXPECT_EQ(SupportedCodePages(), (std::vector<int>{437, 850, 852, 866, 1250, 1251, 1252, 28592}));
    for (int cp : SupportedCodePages()) {
        SCOPED_TRACE(cp);
        int defined = 0;
        for (int b = 0; b < 256; ++b) {
            const std::string byte(1, static_cast<char>(b));
            std::string utf8;
            try {
                utf8 = ToUtf8(byte, cp);
            } catch (const ECodePageError&) {
                continue;
            }
            ++defined;
            EXPECT_EQ(FromUtf8(utf8, cp), byte) << "byte " << b;
        }
        EXPECT_GE(defined, 251);
    }
}

TEST(CodePage, KnownCharacters) {
    struct Case { int cp; unsigned char byte; std::string utf8; };
    const Case cases[] = {
        {1250, 0x9E, "ž"}, {852, 0xA7, "ž"}, {28592, 0xBE, "ž"}, {866, 0x80, "А"},
        {437, 0x81, "ü"},  {1252, 0x80, "€"}, {850, 0x9A, "Ü"},  {1251, 0xE6, "ж"},
        {1250, 0x41, "A"}, {437, 0x00, std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp);
        const std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(ToUtf8(byte, c.cp), c.utf8);
        EXPECT_EQ(FromUtf8(c.utf8, c.cp), byte);
    }
    EXPECT_EQ(ToUtf8("\x9elu\x9dou\xe8k\xfd", 1250), "žluťoučký");
    EXPECT_EQ(FromUtf8("ŽLUŤOUČKÝ", 852), "\xa6LU\x9bOU\xac" "K\xed");
}

TEST(CodePage, UnconvertibleInputNamesCodePageAndByte) {
    EXPECT_EQ(ErrorOf([] { ToUtf8("ab\x81", 1250); }), "Byte 0x81 has no character in code page 1250");
    EXPECT_EQ(ErrorOf([] { ToUtf8("\x98", 1251); }), "Byte 0x98 has no character in code page 1251");
    EXPECT_EQ(ErrorOf([] { FromUtf8("x€", 437); }), "Character U+20AC has no byte in code page 437");
    EXPECT_EQ(ErrorOf([] { FromUtf8("ж", 28592); }),
              "Character U+0436 has no byte in code page ISO-8859-2");
    EXPECT_EQ(ErrorOf([] { FromUtf8("😀", 1252); }), "Character U+1F600 has no byte in code page 1252");
    EXPECT_EQ(ErrorOf([] { ToUtf8("a", 999); }), "Unknown code page 999");
    EXPECT_EQ(ErrorOf([] { FromUtf8("", 999); }), "Unknown code page 999");

    const char* const broken[] = {"a\xC3", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\x80",
                                  "\xF5\x80\x80\x80", "\xC3(", "\xF4\x90\x80\x80"};
    for (const char* text : broken) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_NE(ErrorOf([&] { FromUtf8(text, 1250); }).find("invalid UTF-8"), std::string::npos);
    }
}

TEST(CodePage, UpperCaseTablesFollowTheCodePage) {
    const auto upper = [](int cp, const char* utf8) {
        const TByteTable table = BuildUpperCaseTable(cp);
        std::string bytes = FromUtf8(utf8, cp);
        for (char& c : bytes) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
        return ToUtf8(bytes, cp);
    };
    EXPECT_EQ(upper(1250, "žluťoučký kůň úpěl ďábelské ódy"), "ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY");
    EXPECT_EQ(upper(852, "žluťoučký kůň"), "ŽLUŤOUČKÝ KŮŇ");
    EXPECT_EQ(upper(28592, "řeřicha"), "ŘEŘICHA");
    EXPECT_EQ(upper(1251, "привет ёж"), "ПРИВЕТ ЁЖ");
    EXPECT_EQ(upper(866, "привет"), "ПРИВЕТ");
    EXPECT_EQ(upper(1252, "ÿ œuvre ß µ"), "Ÿ ŒUVRE ß µ");
    EXPECT_EQ(upper(437, "äöü σ"), "ÄÖÜ Σ");
    EXPECT_EQ(upper(850, "éàç"), "ÉÀÇ");

    const TByteTable table = BuildUpperCaseTable(1250);
    for (int b = 0; b <= 32; ++b) EXPECT_EQ(table[static_cast<size_t>(b)], b);
    EXPECT_EQ(table[0x81], 0x81);  // undefined bytes stay
    EXPECT_EQ(SimpleUpperCase(U'ť'), U'Ť');
    EXPECT_EQ(SimpleUpperCase(U'Ť'), U'Ť');
    EXPECT_EQ(SimpleUpperCase(U'1'), U'1');
}

TEST(CodePage, AnsiCodePageChoosesTheProgramsTable) {
    EXPECT_EQ(AnsiCodePage(), kDefaultAnsiCodePage);
    {
        TAnsiCodePageGuard cp(1252);
        EXPECT_EQ(AnsiCodePage(), 1252);
        EXPECT_EQ(UpperCaseTable()[0xFF], 0x9F);  // ÿ -> Ÿ
    }
    EXPECT_EQ(UpperCaseTable()[0xFF], 0xFF);  // ˙ in 1250 has no upper case
    EXPECT_EQ(UpperCaseTable()[0x9E], 0x8E);  // ž -> Ž
    EXPECT_THROW(SetAnsiCodePage(65001), ECodePageError);
    EXPECT_EQ(AnsiCodePage(), kDefaultAnsiCodePage);
    EXPECT_EQ(CodePageName(28592), "ISO-8859-2");
    EXPECT_TRUE(IsSupportedCodePage(866));
    EXPECT_FALSE(IsSupportedCodePage(65001));
}

}  // namespace
}  // namespace korvex
