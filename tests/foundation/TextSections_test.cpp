#include "foundation/TextSections.h"

#include <gtest/gtest.h>

#include "foundation/CodePage.h"

namespace korvex {
namespace {

const char* const kText =
    "; settings\r\n"
    "[General]\r\n"
    "  Name = x  \r\n"
    "# comment\r\n"
    "[fields]\r\n"
    "  a=1\r\n"
    "\r\n"
    "  ; note\r\n"
    "b=2\n"
    "  [Only]\r\n"
    ";x\r\n"
    "#y\r\n"
    "[fields ]\r\n"
    "[Open \r\n";

TEST(TextSections, ListsHeaders) {
    std::vector<std::string> names;
    EXPECT_EQ(ListSections(kText, &names), 5);
    EXPECT_EQ(names, (std::vector<std::string>{"General", "fields", "Only", "fields ", "Open"}));
    EXPECT_EQ(ListSections(kText, nullptr), 5);
    EXPECT_EQ(ListSections("", nullptr), 0);
}

TEST(TextSections, FindsHeadersIgnoringAsciiCase) {
    const std::string text = kText;
    EXPECT_EQ(FindSection(text, "FIELDS"), text.find("[fields]"));
    EXPECT_EQ(FindSection(text, "only"), text.find("[Only]"));
    EXPECT_EQ(FindSection(text, "Open"), std::string::npos);  // no "]"
    EXPECT_EQ(FindSection(text, "Gen"), std::string::npos);   // "]" must follow the name
    EXPECT_EQ(FindSection(text, ""), std::string::npos);
    EXPECT_EQ(FindSection("[A]", "a"), 0u);

    const std::string czech = FromUtf8("[Čísla]\r\nx=1\r\n", 1250);
    EXPECT_EQ(FindSection(czech, FromUtf8("Čísla", 1250)), 0u);
    EXPECT_EQ(FindSection(czech, FromUtf8("ČÍSLA", 1250)), std::string::npos);
}

TEST(TextSections, SectionBodies) {
    EXPECT_EQ(GetSectionBody(kText, "Fields"), "a=1\r\nb=2\r\n");
    EXPECT_EQ(GetSectionBody(kText, "general"), "Name = x\r\n");
    EXPECT_EQ(GetSectionBody(kText, "ONLY"), "");  // comments only
    EXPECT_EQ(GetSectionBody(kText, "missing"), "");
    EXPECT_EQ(GetSectionBody("[A]\r\nlast", "A"), "last\r\n");
}

TEST(TextSections, DeletesUpToTheNextHeader) {
    std::string text = "[A]\r\nx\r\n  [B]\r\ny\r\n[C]\r\nz";
    DeleteSection(text, "b");
    EXPECT_EQ(text, "[A]\r\nx\r\n  [C]\r\nz");
    DeleteSection(text, "C");
    EXPECT_EQ(text, "[A]\r\nx\r\n  ");
    DeleteSection(text, "missing");
    EXPECT_EQ(text, "[A]\r\nx\r\n  ");
    DeleteSection(text, "a");
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace korvex
