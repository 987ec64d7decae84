// Every shared fixture table with memos, exported as CSV, made anew from its structure
// definition and loaded from that CSV: the same records, memos whole, binary blobs (which
// the CSV carries as "$B:" and Base64) byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Table.h"
#include "foundation/FileUtil.h"
#include "foundation/TextUtil.h"
#include "structure/TableFromDefinition.h"
#include "structure/TableStructure.h"
#include "transfer/CsvExport.h"
#include "transfer/CsvImport.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

struct TFixture {
    const char* Table;                      // relative to the fixtures folder
    std::vector<const char*> Companions;    // memo and index files beside it
    // The definition text writes a formatted memo with the letter of a Float field, so such a
    // table is made from its field definitions instead.
    bool ByDefinition = true;
};

const TFixture kFixtures[] = {
    {"DBD-XBase/test.dbf", {"DBD-XBase/test.dbt"}},
    {"DBFFile/vfp9_memo_bs1.dbf", {"DBFFile/vfp9_memo_bs1.fpt"}},
    {"infused-dbf/contacts.dbf", {"infused-dbf/contacts.FPT", "infused-dbf/contacts.CDX"}},
    {"infused-dbf/dbase_83.dbf", {"infused-dbf/dbase_83.dbt"}},
    {"infused-dbf/dbase_8b.dbf", {"infused-dbf/dbase_8b.dbt"}},
    {"php-xbase/dBaseVII.dbf", {"php-xbase/dBaseVII.dbt"}},
    {"paradoxdriver/memo.db", {"paradoxdriver/memo.mb", "paradoxdriver/memo.px"}},
    {"paradoxdriver/fmemo.db", {"paradoxdriver/fmemo.mb", "paradoxdriver/fmemo.px"}, false},
    {"paradoxdriver/graphic240.db", {"paradoxdriver/graphic240.mb", "paradoxdriver/graphic240.px"}},
    {"paradoxdriver/ole.db", {"paradoxdriver/ole.mb", "paradoxdriver/ole.px"}},
    {"pxlib/TypSammlung.DB", {"pxlib/TypSammlung.MB", "pxlib/TypSammlung.PX", "pxlib/TypSammlung.X02",
                              "pxlib/TypSammlung.Y02"}},
    {"Rparadox/empty.db", {"Rparadox/empty.mb"}},
};

void PointAt(TTable& table, const std::string& path) {
    table.SetDatabaseName(DirName(path));
    table.SetTableName(BaseName(path));
}

void CreateLike(const std::string& source, const std::string& target, bool byDefinition) {
    TTable table;
    PointAt(table, source);
    table.Open();
    if (!byDefinition) {
        TTable made;
        PointAt(made, target);
        made.FieldDefs().Assign(table.FieldDefs().List());
        made.CreateTable();
        return;
    }
    TStringList lines;
    ASSERT_TRUE(WriteTableStructure(&table, lines));
    lines.insert(lines.begin(), "[TABLE]");
    const std::string text = JoinStrings(lines, "\r\n");
    EXPECT_TRUE(CreateTableFromDefinition(target, "TABLE", text, nullptr, nullptr)) << text;
}

// The records of both tables, field by field, in table order.
void ExpectSameRecords(const std::string& source, const std::string& target) {
    TTable a, b;
    PointAt(a, source);
    PointAt(b, target);
    a.Open();
    b.Open();
    ASSERT_EQ(a.RecordCount(), b.RecordCount());
    int memos = 0;
    for (int n = 1; !a.Eof(); a.Next(), b.Next(), ++n) {
        for (int i = 0; i < a.FieldCount(); ++i) {
            const TField& f = a.Fields(i);
            memos += f.IsBlob() && !f.IsNull();
            EXPECT_EQ(b.Fields(i).AsBytes(), f.AsBytes()) << "record " << n << ", field " << f.FieldName();
        }
    }
    std::printf("  %d records, %d memos and blobs compared\n", static_cast<int>(a.RecordCount()), memos);
}

TEST(CsvRoundTrip, FixturesWithMemosComeBackWhole) {
    for (const TFixture& fixture : kFixtures) {
        SCOPED_TRACE(fixture.Table);
        std::printf("%s\n", fixture.Table);
        test::TTempDir dir;
        const std::string source = dir.CopyFixture(fixture.Table, BaseName(fixture.Table));
        for (const char* companion : fixture.Companions) dir.CopyFixture(companion, BaseName(companion));
        const std::string csv = dir.File("out.csv");
        ExportToCsvFile({source, csv, false, "", "", false});
        const std::string target = dir.File("new" + Extension(source));
        CreateLike(source, target, fixture.ByDefinition);
        TTable table;
        PointAt(table, target);
        table.Open();
        TCsvImportStats stats;
        ImportCsvFile(table, csv, {}, &stats);
        table.Close();
        EXPECT_EQ(stats.Dropped, 0) << JoinStrings(stats.Problems, "\n");
        EXPECT_TRUE(stats.UnknownColumns.empty()) << JoinStrings(stats.UnknownColumns, ", ");
        ExpectSameRecords(source, target);
    }
}

}  // namespace
}  // namespace korvex
