#include <gtest/gtest.h>

#include <fstream>

#include "DBaseTestUtil.h"
#include "engine/EngineError.h"
#include "engine/dbase/DBaseTable.h"

namespace korvex {
namespace {

using test::DumpRecord;
using test::FixturePath;

TOpenOptions ReadOnly() {
    TOpenOptions o;
    o.ReadOnly = true;
    return o;
}

// Every fixture an independent reader can read: our records must match its dump.
class DBaseGolden : public ::testing::TestWithParam<const char*> {};

TEST_P(DBaseGolden, RecordsMatchIndependentReader) {
    const std::string name = GetParam();
    std::string golden = name;
    for (auto& c : golden)
        if (c == '/') c = '_';
    std::ifstream in(std::string(KORVEX_TEST_DATA_DIR) + "/dbase/" + name.substr(0, name.find('/')) + "__" +
                     name.substr(name.find('/') + 1) + ".golden");
    ASSERT_TRUE(in) << "golden dump missing for " << name;
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);)
        if (line.empty() || line[0] != '#') expected.push_back(line);

    TDBaseTable table(FixturePath(name), ReadOnly());
    ASSERT_EQ(table.RecordCount(), static_cast<int64_t>(expected.size()));
    TRecord rec;
    for (size_t i = 0; i < expected.size(); ++i) {
        table.ReadRecord(static_cast<int64_t>(i), rec);
        ASSERT_EQ(DumpRecord(rec), expected[i]) << name << " record " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DBaseGolden,
    ::testing::Values("DBD-XBase/ndx-char.dbf", "DBD-XBase/ndx-date.dbf", "DBD-XBase/ndx-num.dbf",
                      "DBD-XBase/rooms.dbf", "DBD-XBase/test.dbf", "DBFFile/vfp9_memo_bs1.dbf",
                      "infused-dbf/contacts.dbf", "infused-dbf/cp1251.dbf", "infused-dbf/dbase_03.dbf",
                      "infused-dbf/dbase_83.dbf", "infused-dbf/dbase_8b.dbf", "infused-dbf/polygon.dbf",
                      "javadbf/continents_no_header_record_terminator.dbf", "jdbfdriver/TEST.DBF",
                      "shapelib/pline.dbf"));

struct TPropsCase {
    const char* File;
    int Level;
    int CodePage;
    bool ReadOnly;  // opened for writing, but the engine must refuse it
    const char* Reason;
};

TEST(DBaseRead, CursorPropsOfFixtures) {
    const TPropsCase cases[] = {
        {"infused-dbf/dbase_03.dbf", 3, 0, false, ""},
        {"infused-dbf/dbase_8b.dbf", 4, 0, false, ""},
        {"infused-dbf/cp1251.dbf", 30, 1251, false, ""},
        {"infused-dbf/contacts.dbf", 30, 1252, true, "contacts.cdx"},
        {"DBD-XBase/rooms.dbf", 3, 0, true, "rooms.cdx"},
        {"jdbfdriver/TEST.DBF", 3, 437, false, ""},  // its .mdx is kept by the driver
        {"php-xbase/dBaseVII.dbf", 7, 866, false, ""},
        {"javadbf/test_delete.dbf", 7, 0, false, ""},
        {"javadbf/continents_no_header_record_terminator.dbf", 3, 1252, false, ""},
        {"infused-dbf/dbase_02.dbf", 3, 0, true, "dBASE II"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        test::TTempDir dir;
        const std::string path = dir.CopyFixture(c.File);
        for (const char* ext : {".dbt", ".DBT", ".fpt", ".FPT", ".cdx", ".CDX", ".MDX"}) {
            const std::string companion = std::string(c.File).substr(0, std::string(c.File).rfind('.')) + ext;
            if (std::filesystem::exists(FixturePath(companion))) dir.CopyFixture(companion);
        }
        TDBaseTable table(path, TOpenOptions{});
        const TCursorProps p = table.CursorProps();
        EXPECT_EQ(p.TableType, "DBASE");
        EXPECT_EQ(p.TableLevel, c.Level);
        EXPECT_EQ(p.CodePage, c.CodePage);
        EXPECT_EQ(p.ReadOnly, c.ReadOnly);
        EXPECT_NE(p.ReadOnlyReason.find(c.Reason), std::string::npos) << p.ReadOnlyReason;
    }
}

TEST(DBaseRead, DBase7TypesDecode) {
    TDBaseTable table(FixturePath("php-xbase/dBaseVII.dbf"), ReadOnly());
    ASSERT_EQ(table.RecordCount(), 3);
    std::vector<std::string> names;
    for (const auto& f : table.FieldDefs()) names.push_back(f.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"NAME", "BIRTHDAY", "IS_MAN", "BIO", "MONEY", "IMAGE", "AUTO_INC",
                                                "INTEGER", "LARGE_INT", "DATETIME", "BLOB", "DBASE_OLE"}));
    EXPECT_EQ(table.FieldDefs()[6].DataType, TFieldType::ftAutoInc);
    EXPECT_EQ(table.FieldDefs()[9].DataType, TFieldType::ftDateTime);
    EXPECT_EQ(table.FieldDefs()[10].DataType, TFieldType::ftBlob);
    EXPECT_EQ(table.FieldDefs()[11].DataType, TFieldType::ftDBaseOle);
    TRecord r;
    table.ReadRecord(0, r);
    EXPECT_EQ(test::DumpValue(r[0]), "Groot");
    EXPECT_EQ(test::DumpValue(r[1]), "1960-11-01");
    EXPECT_EQ(test::DumpValue(r[2]), "F");
    EXPECT_EQ(test::DumpValue(r[4]), "12.1235");
    EXPECT_EQ(test::DumpValue(r[6]), "0");  // this file numbers from 0
    EXPECT_EQ(test::DumpValue(r[9]), "1800-01-01 01:01:01.000");
    table.ReadRecord(2, r);
    EXPECT_EQ(test::DumpValue(r[0]), "Star-Lord");
    EXPECT_EQ(test::DumpValue(r[9]), "2020-02-20 20:20:20.000");
    EXPECT_EQ(r[3].Kind(), TValueKind::Text);
}

TEST(DBaseRead, DeletedRecordsAreSkipped) {
    TDBaseTable table(FixturePath("javadbf/test_delete.dbf"), ReadOnly());
    ASSERT_EQ(table.RecordCount(), 2);
    TRecord first, second;
    table.ReadRecord(0, first);
    table.ReadRecord(1, second);
    EXPECT_NE(DumpRecord(first), DumpRecord(second));
    // Bookmarks name physical records, high byte first (they compare as the records lie): the
    // second live one is the third in the file.
    EXPECT_EQ(table.PositionOf(table.Bookmark(1)), 1);
    EXPECT_EQ(table.Bookmark(1), std::string("\0\0\0\2", 4));
    EXPECT_LT(table.Bookmark(0), table.Bookmark(1));
    std::string deleted(4, '\0');
    deleted[3] = 1;
    EXPECT_EQ(table.PositionOf(deleted), std::nullopt);
    EXPECT_THROW(table.ReadRecord(2, first), EDBEngineError);
}

TEST(DBaseRead, DBase2Table) {
    TDBaseTable table(FixturePath("infused-dbf/dbase_02.dbf"), ReadOnly());
    ASSERT_EQ(table.FieldDefs().size(), 14u);
    EXPECT_EQ(table.FieldDefs()[0].Name, "EMP:NMBR");
    EXPECT_EQ(table.RecordCount(), 9);
    TRecord r;
    table.ReadRecord(0, r);
    EXPECT_EQ(test::DumpValue(r[0]), "2");
    EXPECT_EQ(test::DumpValue(r[1]), "Stegman");
}

TEST(DBaseRead, MissingMemoFileIsNamed) {
    try {
        TDBaseTable table(FixturePath("javadbf/dbase_7.dbf"), ReadOnly());
        FAIL() << "opened without its memo file";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kErrFileNotFound);
        EXPECT_NE(std::string(e.what()).find("dbase_7.dbt"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace korvex
