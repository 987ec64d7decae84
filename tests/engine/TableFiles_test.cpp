// TTable over real table files written by other programs (read-only opens).
#include <gtest/gtest.h>

#include "engine/DataSetGuards.h"
#include "engine/EngineError.h"
#include "engine/Table.h"

namespace korvex {
namespace {

struct TFixtureTable {
    const char* folder;
    const char* name;  // as a user might type it: other case, no extension
    const char* tableType;
};

class TableFilesTest : public ::testing::TestWithParam<TFixtureTable> {};

TEST_P(TableFilesTest, OpensByNameAndWalksConsistently) {
    const TFixtureTable& p = GetParam();
    TTable t;
    t.SetDatabaseName(std::string(KORVEX_FIXTURES_DIR) + "/" + p.folder);
    t.SetTableName(p.name);
    t.SetReadOnly(true);
    t.Open();
    EXPECT_EQ(t.CursorProps().TableType, p.tableType);
    EXPECT_FALSE(t.CanModify());
    ASSERT_GT(t.RecordCount(), 1);

    t.Next();
    const std::string second = t.Fields(0).AsString();
    int64_t walked = 0;
    {
        TBookmarkGuard keep(t);
        for (t.First(); !t.Eof(); t.Next()) {
            ++walked;
            for (int i = 0; i < t.FieldCount(); ++i) t.Fields(i).AsString();  // every kind has a text
        }
    }
    EXPECT_EQ(walked, t.RecordCount());
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(t.Fields(0).AsString(), second);

    t.First();
    const std::string first = t.Fields(0).AsString();
    t.Last();
    EXPECT_TRUE(t.Locate(t.Fields(0).FieldName(), TValue::Text(first)));
    EXPECT_EQ(t.Fields(0).AsString(), first);
    EXPECT_THROW(t.Edit(), EDBEngineError);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TableFilesTest,
                         ::testing::Values(TFixtureTable{"paradoxdriver", "areacodes", "PARADOX"},
                                           TFixtureTable{"infused-dbf", "DBASE_03", "DBASE"},
                                           TFixtureTable{"pxlib", "typsammlung", "PARADOX"}));

}  // namespace
}  // namespace korvex
