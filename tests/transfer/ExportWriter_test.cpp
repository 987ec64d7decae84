#include <gtest/gtest.h>

#include <sstream>

#include "engine/MemTable.h"
#include "foundation/Errors.h"
#include "transfer/ExportWriter.h"
#include "transfer/ProgressHook.h"
#include "ExportTestTable.h"

namespace korvex {
namespace {

std::string Export(TDataSet& t, uint16_t flags, char separator = ';') {
    std::ostringstream out;
    ExportDataSet(t, out, TExportOptions{flags, separator});
    return out.str();
}

// The golden files show the exact bytes: CR LF line ends, quoting, HTML without closing tags.
TEST(ExportWriterTest, GoldenForms) {
    struct Case {
        uint16_t flags;
        char separator;
        const char* golden;
    };
    const Case cases[] = {
        {kExpQuoteAll | kExpHeadingNames, ';', "quote_all_heading.csv"},
        {kExpQuoteAll | kExpQuoteHeading | kExpHeadingNames, ';', "quote_all_quoted_heading.csv"},
        {kExpQuoteCharFields | kExpHeadingNames, ',', "quote_char_fields.csv"},
        {0, '\t', "no_quotes.csv"},
        {kExpHtml | kExpHeadingNames | kExpHeadingLabels, ';', "labels.html"},
    };
    for (const auto& c : cases) {
        TMemTable t;
        test::FillSample(t);
        t.FieldByName("Qty").SetDisplayLabel("Quantity <pcs>");
        EXPECT_EQ(Export(t, c.flags, c.separator), test::Golden(c.golden)) << c.golden;
    }
}

// HTML shows binary blobs as placeholders naming their kind, never their bytes; CSV, the file
// the import reads back, writes their content as "$B:" and Base64, quoted whatever the
// options say. Text memos keep their content; a value the driver could not read is marked
// and counted in both.
TEST(ExportWriterTest, BinaryBlobsArePlaceholdersInHtmlEncodedInCsvAndUnreadableValuesCounted) {
    TMemTable t;
    t.FieldDefs().Add("G", TFieldType::ftGraphic);
    t.FieldDefs().Add("O", TFieldType::ftParadoxOle);
    t.FieldDefs().Add("F", TFieldType::ftFmtMemo);
    t.FieldDefs().Add("B", TFieldType::ftBlob);
    t.FieldDefs().Add("M", TFieldType::ftMemo);
    t.Open();
    const std::string raw("\x00\x01<raw>;", 8);
    t.AppendRecord({TValue::Bytes(raw), TValue::Bytes(raw), TValue::Text(raw), TValue::Bytes(raw), TValue::Text("memo")});
    t.AppendRecord({TValue(), TValue(), TValue(), TValue::Unreadable("block 9 lies beyond the end"), TValue()});
    t.First();
    std::ostringstream csv;
    TExportStats stats;
    ExportDataSet(t, csv, TExportOptions{0, ';'}, &stats);
    const std::string encoded = "\"$B:AAE8cmF3Pjs=\";";
    EXPECT_EQ(csv.str(), encoded + encoded + encoded + encoded + "memo\r\n;;;(Unreadable);\r\n");
    EXPECT_EQ(stats.Written, 2);
    EXPECT_EQ(stats.Unreadable, 1);
    std::ostringstream html;
    ExportDataSet(t, html, TExportOptions{kExpHtml, ';'}, &stats);
    EXPECT_EQ(html.str(),
              "<TABLE>\r\n<TR><TD>(Graphic)<TD>(OLE)<TD>(Formatted memo)<TD>(Binary)<TD>memo\r\n"
              "<TR><TD><TD><TD><TD>(Unreadable)<TD>\r\n</TABLE>\r\n");
    EXPECT_EQ(stats.Unreadable, 1);
}

TEST(ExportWriterTest, EmptyDataset) {
    TMemTable t;
    test::DefineSample(t);
    t.Open();
    EXPECT_EQ(Export(t, kExpHeadingNames), "Name;Qty;Price;Note\r\n");
    EXPECT_EQ(Export(t, kExpQuoteAll), "");
    EXPECT_EQ(Export(t, kExpHtml), "<TABLE>\r\n</TABLE>\r\n");
}

TEST(ExportWriterTest, OpensAClosedDatasetAndKeepsThePosition) {
    TMemTable t;
    test::FillSample(t);
    t.Next();
    const TBookmark at = t.GetBookmark();
    Export(t, 0);
    EXPECT_EQ(t.GetBookmark(), at);
    EXPECT_FALSE(t.ControlsDisabled());
    t.Close();
    EXPECT_EQ(Export(t, 0).substr(0, 14), "Apple;3;1.5;pl");
}

// Quoting follows the exported column, not the field's place among hidden fields.
TEST(ExportWriterTest, VisibleOnlyKeepsEachColumnsQuoteMark) {
    TMemTable t;
    test::FillSample(t);
    t.FieldByName("Name").SetVisible(false);
    t.FieldByName("Price").SetVisible(false);
    const std::string csv = Export(t, kExpVisibleOnly | kExpQuoteCharFields | kExpHeadingNames);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n", 10) + 2), "Qty;Note\r\n3;\"plain\"\r\n");
}

TEST(ExportWriterTest, FailedStreamRaises) {
    TMemTable t;
    test::FillSample(t);
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_THROW(ExportDataSet(t, out, TExportOptions{kExpQuoteAll, ';'}), Exception);
    EXPECT_FALSE(t.ControlsDisabled());
}

TEST(ExportWriterTest, QuoteAndEscape) {
    EXPECT_EQ(QuoteCsv(""), "\"\"");
    EXPECT_EQ(QuoteCsv("a\"b\"\""), "\"a\"\"b\"\"\"\"\"");
    EXPECT_EQ(EscapeHtml("a<b>&c\"'"), "a&lt;b&gt;&amp;c\"'");
}

TEST(ExportFormatApplyTest, ColumnsAndHiddenChooseAndOrderTheColumns) {
    struct Case {
        const char* format;
        const char* visible;
        const char* heading;
    };
    const Case cases[] = {
        {"Heading=Raw\r\nColumns=Note;name", "Note;Name;Qty;Price", "Note;Name;Qty;Price\r\n"},
        {"Heading=Raw\r\nColumns=Note;Name\r\nHidden=Qty", "Note;Name;Price", "Note;Name;Price\r\n"},
        {"Heading=Raw\r\nHidden=*\r\nColumns=Price;Bogus;Qty", "Price;Qty", "Price;Qty\r\n"},
        {"Heading=Raw\r\nHidden=*", "", ""},
        {"Heading=Raw\r\nHidden=Name\r\nColumns=*", "Name;Qty;Price;Note", "Name;Qty;Price;Note\r\n"},
    };
    for (const auto& c : cases) {
        TMemTable t;
        test::FillSample(t);
        const TExportOptions options = ApplyExportFormat(t, c.format);
        EXPECT_EQ(GetVisibleFieldList(t), c.visible) << c.format;
        std::ostringstream out;
        ExportDataSet(t, out, options);
        EXPECT_EQ(out.str().substr(0, out.str().find("\r\n") + 2), c.heading) << c.format;
    }
}

}  // namespace
}  // namespace korvex
