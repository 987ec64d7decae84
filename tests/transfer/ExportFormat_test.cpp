#include <gtest/gtest.h>

#include "transfer/ExportFormat.h"

namespace korvex {
namespace {

TEST(ExportFormatTest, OptionsAndSeparator) {
    struct Case {
        const char* format;
        uint16_t flags;
        char separator;
    };
    const Case cases[] = {
        {"", kExpVisibleOnly, ';'},
        {"Separator=,", kExpVisibleOnly, ','},
        {"Separator=Tab", kExpVisibleOnly, 'T'},
        {"Separator=\t", kExpVisibleOnly, '\t'},
        {"Separator=\r\nSeparator=,", kExpVisibleOnly, ';'},  // the first line counts
        {"separator=|", kExpVisibleOnly, '|'},
        {"Separator =|", kExpVisibleOnly, ';'},  // nothing is trimmed
        {"Quote=0", kExpVisibleOnly, ';'},
        {"Quote=1", kExpVisibleOnly | kExpQuoteAll | kExpQuoteHeading, ';'},
        {"Quote=2", kExpVisibleOnly | kExpQuoteCharFields, ';'},
        {"Quote=3", kExpVisibleOnly, ';'},
        {"Quote=yes", kExpVisibleOnly, ';'},
        {"Heading=RAW", kExpVisibleOnly | kExpHeadingNames, ';'},
        {"Heading=raw", kExpVisibleOnly | kExpHeadingNames, ';'},
        {"Heading=Disp", kExpVisibleOnly | kExpHeadingNames | kExpHeadingLabels, ';'},
        {"Heading=x", kExpVisibleOnly | kExpHeadingNames | kExpHeadingLabels, ';'},
        {"Heading=", kExpVisibleOnly, ';'},
        {"Separator=;\nQuote=2\rHeading=Raw\r\nColumns=A", kExpVisibleOnly | kExpQuoteCharFields |
                                                               kExpHeadingNames, ';'},
    };
    for (const auto& c : cases) {
        TExportFormat f = ReadExportFormat(c.format);
        EXPECT_EQ(f.Options.Flags, c.flags) << c.format;
        EXPECT_EQ(f.Options.Separator, c.separator) << c.format;
    }
}

TEST(ExportFormatTest, ColumnsAndHidden) {
    TExportFormat f = ReadExportFormat("Columns=C;A\r\nHidden=B=x\r\nBogus=1");
    EXPECT_EQ(f.Columns, "C;A");
    EXPECT_EQ(f.Hidden, "B=x");
    EXPECT_FALSE(ReadExportFormat("Columns=\r\n").Columns.has_value());
}

}  // namespace
}  // namespace korvex
