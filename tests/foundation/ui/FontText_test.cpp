#include "foundation/ui/FontText.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(FontText, WritesTheStoredForm) {
    TFontDesc plain;
    EXPECT_EQ(FontToText(plain), "Tahoma;8;238;-2147483640;");
    TFontDesc styled = plain;
    styled.underline = true;
    styled.italic = true;
    styled.bold = true;
    EXPECT_EQ(FontToText(styled), "Tahoma;8;238;-2147483640;biu");
}

TEST(FontText, ReadsFieldsAsFarAsTheyGo) {
    struct Case {
        const char* text;
        bool complete;
        TFontDesc expected;
    };
    const TFontDesc start{"Start", 9, 1, 5, true, true, true};
    const Case cases[] = {
        {"Arial;10;0;255;bi", true, {"Arial", 10, 0, 255, true, true, false}},
        {"Arial;10;0;255;", true, {"Arial", 10, 0, 255, false, false, false}},
        {"Arial;10;0;-2147483640;u", true, {"Arial", 10, 0, kColorWindowText, false, false, true}},
        {"Arial;12;238", false, {"Arial", 12, 1, 5, true, true, true}},  // two ";" only
        {"Arial;", false, {"Arial", 9, 1, 5, true, true, true}},
        {"Arial", false, start},
        {"", false, start},
        {"X;big;?;;ib", true, {"X", 10, 10, 10, true, true, false}},
        {"Courier New;8;238;0;;;", true, {"Courier New", 8, 238, 0, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TFontDesc font = start;
        EXPECT_EQ(FontFromText(c.text, font), c.complete);
        EXPECT_EQ(font, c.expected);
    }
}

TEST(FontText, QFontAndColours) {
    TFontDesc desc{"Courier New", 12, 238, 0x00FF8040, true, false, true};
    const QFont font = ToQFont(desc);
    EXPECT_EQ(font.family(), "Courier New");
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_TRUE(font.bold());
    EXPECT_FALSE(font.italic());
    EXPECT_TRUE(font.underline());

    TFontDesc back;
    AssignQFont(font, back);
    back.color = desc.color;
    EXPECT_EQ(back, desc);

    QPalette palette;
    palette.setColor(QPalette::WindowText, Qt::darkGreen);
    EXPECT_EQ(ColorFromValue(0x00FF8040, palette), QColor(0x40, 0x80, 0xFF));
    EXPECT_EQ(ColorFromValue(kColorWindowText, palette), QColor(Qt::darkGreen));
}

}  // namespace
}  // namespace korvex
