// Tables written by other programs, through a Pre-Load File and back: every value reads back
// to the text the file holds for it.
#include <string>

#include <gtest/gtest.h>

#include "engine/MemTable.h"
#include "engine/Table.h"
#include "preload/DbPreLoad.h"
#include "PlfTestUtil.h"

namespace korvex {
namespace {

struct TFixture {
    const char* folder;
    const char* name;
};

class PlfFixtureTables : public ::testing::TestWithParam<TFixture> {};

std::string RecordTexts(TDataSet& t) {
    std::string out;
    for (t.First(); !t.Eof(); t.Next()) {
        for (int i = 0; i < t.FieldCount(); ++i) {
            const TField& f = t.Fields(i);
            if (f.DataType() == TFieldType::ftAutoInc) continue;
            out += PlfValueText(f) + ";";
        }
        out += "\n";
    }
    return out;
}

TEST_P(PlfFixtureTables, RoundTripKeepsEveryValueText) {
    TTable source;
    source.SetDatabaseName(std::string(KORVEX_FIXTURES_DIR) + "/" + GetParam().folder);
    source.SetTableName(GetParam().name);
    source.SetReadOnly(true);
    source.Open();

    test::TTempDir dir;
    const std::string file = dir.File("fixture.plf");
    { TDbPreLoadWriter(file).AddTable(GetParam().name, source); }

    TMemTable copy;
    for (TFieldDef def : source.FieldDefs()) {
        def.Required = false;
        copy.FieldDefs().Add(def);
    }
    copy.Open();
    ASSERT_TRUE(TDbPreLoadReader(file).LoadTable(GetParam().name, copy));
    EXPECT_EQ(copy.RecordCount(), source.RecordCount());
    EXPECT_EQ(RecordTexts(copy), RecordTexts(source));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PlfFixtureTables,
                         ::testing::Values(TFixture{"pxlib", "TypSammlung.DB"},
                                           TFixture{"paradoxdriver", "AREACODES.DB"},
                                           TFixture{"paradoxdriver", "date7.db"},
                                           TFixture{"paradoxdriver", "memo.db"},
                                           TFixture{"infused-dbf", "dbase_83.dbf"}));

}  // namespace
}  // namespace korvex
