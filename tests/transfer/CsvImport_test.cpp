#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/DataSet.h"
#include "foundation/Errors.h"
#include "transfer/CsvImport.h"
#include "transfer/ExportWriter.h"
#include "TransferTables.h"

namespace korvex {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using test::Dump;
using test::MakeTable;

const std::vector<test::TCol> kCols = {
    {"ID", TFieldType::ftInteger},  {"NAME", TFieldType::ftString, 20},
    {"QTY", TFieldType::ftFloat},   {"DAY", TFieldType::ftDate},
    {"AT", TFieldType::ftTime},     {"NOTE", TFieldType::ftMemo},
    {"OK", TFieldType::ftBoolean},
};

TEST(CsvImport, CellsOfEveryKind) {
    struct Case {
        const char* name;
        std::string_view csv;
        const char* dump;
    };
    const Case cases[] = {
        {"plain", "ID;NAME;QTY;DAY;AT;NOTE;OK\r\n1;Smith;1.5;05.03.2001;09:05:03;memo;True\r\n",
         "1|Smith|1.5|05.03.2001|09:05:03|<memo>|True\n"},
        {"quoted cells", "\"ID\";\"NAME\"\r\n\"2\";\"a \"\"b\"\"; c\"junk;\"x\"\r\n", "2|a \"b\"; c||||<>|\n"},
        {"empty cells leave fields", "ID;NAME;QTY\r\n3;;\r\n", "3|||||<>|\n"},
        {"unknown column skipped", "ID;WHAT;NAME\r\n4;zzz;n\r\n", "4|n||||<>|\n"},
        {"header case ignored", "id;name\r\n5;x\r\n", "5|x||||<>|\n"},
        {"empty lines and lone CR", "ID;NAME\r\n\r\n8;a\r9;b\n\n", "8|a||||<>|\n9|b||||<>|\n"},
        {"fewer cells than columns", "ID;NAME;QTY\r\n10\r\n", "10|||||<>|\n"},
        {"longer line adds columns", "ID\r\n11;NAME\r\n12;late\r\n", "11|||||<>|\n12|late||||<>|\n"},
        {"quoted values span lines", "ID;NOTE\r\n1;\"two\r\nlines\"\r\n2;\"a;b\"\"c\"\"\nd\"\n",
         "1|||||<two\r\nlines>|\n2|||||<a;b\"c\"\nd>|\n"},
        {"one record whose memo holds a line that looks like a record",
         "NAME;NOTE\r\n\"x\";\"line1\r\n\"\"y\"\";line2\r\n\"\r\n", "|x||||<line1\r\n\"y\";line2\r\n>|\n"},
        {"byte-order mark and blanks around names", "\xEF\xBB\xBF ID ;NAME\t\r\n1;a\r\n", "1|a||||<>|\n"},
        {"$B: decoded once, into blobs only", "ID;NAME;NOTE\r\n6;$b:aGk=;$B:aGk=\r\n7;$B:x;$B:JEI6YUdrPQ==\r\n",
         "6|$b:aGk=||||<hi>|\n7|$B:x||||<$B:aGk=>|\n"},
    };
    for (const auto& c : cases) {
        auto t = MakeTable(kCols);
        EXPECT_TRUE(ImportCsv(*t, c.csv)) << c.name;
        EXPECT_EQ(Dump(*t), c.dump) << c.name;
    }
}

// A NUL is a byte of its value: a blob keeps it, a field of fixed text cannot, so that record
// is dropped and counted, and the records after it are imported.
TEST(CsvImport, NulBytesNeitherEndTheFileNorCutAValue) {
    auto t = MakeTable(kCols);
    TCsvImportStats stats;
    const std::string csv = "ID;NAME;NOTE\r\n1;a\0b;x\r\n2;c;m\0m\r\n3;d;e\r\n"s;
    EXPECT_TRUE(ImportCsv(*t, csv, {}, &stats));
    EXPECT_EQ(Dump(*t), "2|c||||<m\0m>|\n3|d||||<e>|\n"s);
    EXPECT_EQ(stats.Posted, 2);
    EXPECT_EQ(stats.Dropped, 1);
    EXPECT_EQ(stats.Problems, std::vector<std::string>{"line 2: 'a\\0b' is no value for the field NAME"});
}

TEST(CsvImport, ColumnsThatNameNoFieldAreReported) {
    const struct {
        const char* csv;
        std::vector<std::string> unknown;
    } cases[] = {
        {"ID;WHAT;NAME\r\n4;zzz;n\r\n", {"'WHAT' (line 1)"}},
        {"ID;NAME;\r\n1;a;\r\n", {}},  // an unnamed column without text: a trailing separator
        {"ID;NAME;\r\n1;a;\r\n2;b;x\r\n", {"'' (line 1)"}},
        {"ID\r\n11;NAME;nix\r\n", {"'nix' (line 2)"}},
    };
    for (const auto& c : cases) {
        auto t = MakeTable(kCols);
        TCsvImportStats stats;
        EXPECT_TRUE(ImportCsv(*t, c.csv, {}, &stats)) << c.csv;
        EXPECT_EQ(stats.UnknownColumns, c.unknown) << c.csv;
        EXPECT_GT(stats.Posted, 0) << c.csv;
    }
}

// Nothing is written, and the accept hook is not asked, when the file cannot be read as a
// whole.
TEST(CsvImport, FilesThatCannotBeReadAreRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* name;
        std::string_view csv;
        const char* message;
    } cases[] = {
        {"commas for separators", "ID,NAME\r\n1,a\r\n", "names no field"},
        {"binary input", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\r\n"sv, "names no field"},
        {"a field named twice", "ID;NAME;id\r\n1;a;2\r\n", "'id' on line 1 names the field ID a second time"},
        {"a quote never closed", "ID;NOTE\r\n1;x\r\n2;\"open\r\n3;y\r\n",
         "The quoted value that begins on line 3 is never closed"},
    };
    for (const auto& c : cases) {
        auto t = MakeTable(kCols);
        bool asked = false;
        const auto hook = [&](TDataSet&, const std::vector<TCsvRecord>&) { return asked = true; };
        try {
            ImportCsv(*t, c.csv, hook);
            ADD_FAILURE() << c.name << ": imported";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_FALSE(asked) << c.name;
        EXPECT_EQ(Dump(*t), "") << c.name;
    }
}

TEST(CsvImport, DroppedRecordsNameTheirLine) {
    auto t = MakeTable(kCols);
    TCsvImportStats stats;
    EXPECT_TRUE(ImportCsv(*t, "ID;NOTE\r\n1;\"a\r\nb\"\r\nx;c\r\n", {}, &stats));
    EXPECT_EQ(stats.Problems, std::vector<std::string>{"line 4: 'x' is no value for the field ID"});
}

// A memo that itself begins with "$B:" goes out in that form, so the import, which decodes
// such cells into blobs, gives back what was exported.
TEST(CsvImport, MemosThatLookEncodedSurviveExportAndImport) {
    const test::TRows rows = {{"1", "$B:aGk=", "", "", "", "$b:not base64", ""},
                              {"2", "$B:x", "", "", "", "$B:", ""},
                              {"3", "plain", "", "", "", "line\r\n\"q\";x", ""}};
    auto source = MakeTable(kCols, rows);
    std::ostringstream csv;
    TExportOptions options;
    options.Separator = ';';
    options.Flags = kExpQuoteAll | kExpHeadingNames;
    ExportDataSet(*source, csv, options);
    auto target = MakeTable(kCols);
    EXPECT_TRUE(ImportCsv(*target, csv.str()));
    EXPECT_EQ(Dump(*target), Dump(*source));
}

TEST(CsvImport, FailingRecordsAreDroppedOthersPosted) {
    auto t = MakeTable({{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString, 3}}, {}, "ID");
    TCsvImportStats stats;
    EXPECT_TRUE(ImportCsv(*t, "ID;NAME\r\n1;abc\r\n2;toolong\r\n1;dup\r\n3;ok\r\n", {}, &stats));
    EXPECT_EQ(Dump(*t), "1|abc\n3|ok\n");
    EXPECT_EQ(stats.Posted, 2);
    EXPECT_EQ(stats.Dropped, 2);
    EXPECT_EQ(t->State(), TDataSetState::dsBrowse);
}

// A value the field cannot hold drops its record: storing 0 or nothing instead would change
// the user's data without a word.
TEST(CsvImport, UnreadableNumbersDatesAndTimesDropTheirRecord) {
    auto t = MakeTable(kCols);
    TCsvImportStats stats;
    EXPECT_TRUE(ImportCsv(*t,
                          "ID;QTY;DAY;AT\r\n12x;;;\r\n99999999999;;;\r\n1;12x;;\r\n"
                          "2;;31.02.2001;\r\n3;;;25:00\r\n4;2.5;05.03.2001;09:05:03\r\n",
                          {}, &stats));
    EXPECT_EQ(Dump(*t), "4||2.5|05.03.2001|09:05:03|<>|\n");
    EXPECT_EQ(stats.Posted, 1);
    EXPECT_EQ(stats.Dropped, 5);
}

TEST(CsvImport, AcceptHookSeesEncodedRecordsAndMayRefuse) {
    auto t = MakeTable(kCols);
    std::vector<TCsvRecord> seen;
    const auto refuse = [&](TDataSet&, const std::vector<TCsvRecord>& r) {
        seen = r;
        return false;
    };
    EXPECT_FALSE(ImportCsv(*t, "ID;X;QTY;DAY;AT;NAME\r\n7;?;2.5;01.01.2020;10:00:00;\r\n", refuse));
    EXPECT_EQ(Dump(*t), "");
    ASSERT_EQ(seen.size(), 1u);
    const TCsvRecord& r = seen[0];
    ASSERT_EQ(r.size(), 5u);  // the unknown column has no cell
    EXPECT_EQ(r[0].Kind, TCsvCellKind::Integer);
    EXPECT_EQ(r[0].Integer, 7);
    EXPECT_EQ(r[1].Kind, TCsvCellKind::Floating);
    EXPECT_EQ(r[1].Floating, 2.5);
    EXPECT_EQ(r[2].Kind, TCsvCellKind::Date);
    EXPECT_EQ(r[3].Kind, TCsvCellKind::Time);
    EXPECT_EQ(r[3].DateTime, 36000000);
    EXPECT_EQ(r[4].Kind, TCsvCellKind::Empty);
    EXPECT_EQ(r[4].Field, 1);
}

TEST(CsvImport, ClosedDatasetIsRefused) {
    auto t = MakeTable(kCols);
    t->Close();
    EXPECT_THROW(ImportCsv(*t, "ID\r\n1\r\n"), Exception);
}

TEST(CsvImport, ImportFileChoosesByExtension) {
    const struct { const char* file; TImportKind kind; } cases[] = {
        {"a.csv", TImportKind::Csv},   {"A.CSV", TImportKind::Csv},     {"t.db", TImportKind::Table},
        {"T.DBF", TImportKind::Table}, {"x.txt", TImportKind::AskCsv},  {"noext", TImportKind::Nothing},
        {"dir.d/noext", TImportKind::Nothing},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseImportKind(c.file), c.kind) << c.file;
    EXPECT_EQ(ImportCsvQuestion("x.txt"), "Is file x.txt in CSV format?");
    EXPECT_EQ(UnknownTypeMessage("x.txt"), "Don't know how to handle file of type:\n\n.txt");
}

}  // namespace
}  // namespace korvex
