#include <gtest/gtest.h>

#include <string>

#include "foundation/CodePage.h"
#include "query/SqlScriptText.h"

namespace korvex {
namespace {

// A script read and written back unchanged keeps every byte, whatever it holds.
TEST(SqlScriptTextTest, RoundTripKeepsBytes) {
    struct Case {
        std::string bytes;
        bool utf8;
        bool kept;
        const char* shown;  // the editor's text, when checked
    };
    const Case cases[] = {
        {"select 1;\r\n", false, false, "select 1;\r\n"},
        {"select '\xE8\xE1rka'", false, false, "select '\xC4\x8D\xC3\xA1rka'"},     // 1250: "čárka"
        {"select '\xC4\x8D\xC3\xA1rka'", true, false, "select '\xC4\x8D\xC3\xA1rka'"},  // UTF-8
        {"x \x81\x83\x88\x90\x98 y", false, true, nullptr},  // bytes 1250 leaves undefined
        {"\xE8 \x81 \xC4", false, true, nullptr},            // broken UTF-8 with an undefined byte
        {std::string("a\0b", 3), false, false, nullptr},
    };
    for (const auto& c : cases) {
        const TScriptText text = DecodeScript(c.bytes, 1250);
        EXPECT_EQ(text.IsUtf8, c.utf8) << c.bytes;
        EXPECT_EQ(text.KeptBytes, c.kept) << c.bytes;
        if (c.shown) {
            EXPECT_EQ(text.Utf8, c.shown);
        }
        EXPECT_EQ(EncodeScript(text.Utf8, text.IsUtf8, 1250), c.bytes);
    }
}

TEST(SqlScriptTextTest, CharacterTheCodePageLacksIsRefused) {
    // "ж" cannot be written in 1250; the save says so instead of writing a stand-in.
    EXPECT_THROW(EncodeScript("select '\xD0\xB6'", false, 1250), ECodePageError);
    EXPECT_EQ(EncodeScript("select '\xD0\xB6'", true, 1250), "select '\xD0\xB6'");
    EXPECT_EQ(EncodeScript("select '\xD0\xB6'", false, 1251), "select '\xE6'");
}

}  // namespace
}  // namespace korvex
