// Every Paradox table in the shared fixtures opens, reports its facts, and reads the values
// pxlib (an independent reader) reads from it.
#include <gtest/gtest.h>

#include "ParadoxTestSupport.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFormat.h"

namespace korvex::test {
namespace {

// Runs the Paradox reader over a list of fixture files, each copied into a scratch directory
// before it is opened. One parameterized test compares the facts an open table reports with the
// listed ones, and another compares a full dump with pxlib's. A separate test checks chosen values
// against literals, including the columns the dump comparison masks.
struct TFixtureCase {
    const char* Path;
    int64_t Records;
    int Level;
    int CodePage;
    size_t Fields;
    bool Keyed;
    bool ReadOnly;  // secondary indexes or Alpha keys in a sort order we cannot keep
    // Zero-based, so the 5 given for TypSammlung.DB is the column read below as r[5]; -1 means no
    // column is misread.
    int PxlibWrongColumn = -1;  // a column pxlib 0.6.8 misreads (checked by value below)
    size_t SecondaryIndexes = 0;
};

// Rows are filled by position, so one that sets SecondaryIndexes must also spell out -1 before it.
const TFixtureCase kFixtures[] = {
    {"paradoxdriver/bcd.db", 3, 5, 850, 3, false, false, 2},
    {"paradoxdriver/date7.db", 5, 5, 850, 2, false, false},
    {"paradoxdriver/logical.db", 4, 5, 1252, 1, false, false},
    {"paradoxdriver/memo.db", 2, 5, 850, 2, true, false},
    {"paradoxdriver/fmemo.db", 2, 5, 850, 2, true, false},
    {"paradoxdriver/graphic240.db", 1, 5, 850, 2, true, false},
    {"paradoxdriver/ole.db", 1, 5, 850, 2, true, false},
    {"paradoxdriver/AREACODES.DB", 370, 7, 1252, 3, true, false, -1, 1},
    {"paradoxdriver/case.db", 1, 4, 1252, 1, false, false, -1, 1},
    {"pxlib/TypSammlung.DB", 5, 7, 1252, 14, true, false, 5, 1},
    {"Rparadox/empty.db", 0, 7, 1252, 7, false, false},
};

class ParadoxFixtureTest : public ::testing::TestWithParam<TFixtureCase> {};

TEST_P(ParadoxFixtureTest, OpensWithItsFacts) {
    const auto& c = GetParam();
    // Declared before the table, so the table is destroyed first and its files are closed before
    // the directory goes.
    TScratchDir dir;
    auto table = ParadoxTableFormat().Open(CopyFixture(c.Path, dir), TOpenOptions{});
    const TCursorProps props = table->CursorProps();
    EXPECT_EQ(props.TableType, "PARADOX");
    EXPECT_EQ(props.TableLevel, c.Level);
    EXPECT_EQ(props.CodePage, c.CodePage);
    EXPECT_EQ(props.ReadOnly, c.ReadOnly) << props.ReadOnlyReason;
    EXPECT_EQ(table->RecordCount(), c.Records);
    EXPECT_EQ(table->FieldDefs().size(), c.Fields);
    // The primary key counts as one index: AREACODES.DB gives 1 + 1 = 2, the unkeyed case.db 0 + 1
    // = 1.
    EXPECT_EQ(table->IndexDefs().size(), (c.Keyed ? 1u : 0u) + c.SecondaryIndexes);
}

TEST_P(ParadoxFixtureTest, ReadsWhatPxlibReads) {
    if (!HavePxDump()) GTEST_SKIP() << "pxlib is not installed";
    const auto& c = GetParam();
    TScratchDir dir;
    const std::string path = CopyFixture(c.Path, dir);
    std::string expected = PxDump(path);
    // Both dumps lose the same column, so the remaining columns must still agree.
    EXPECT_EQ(MaskColumn(EngineDump(path), c.PxlibWrongColumn), MaskColumn(expected, c.PxlibWrongColumn));
}

TEST(ParadoxFixtureValues, ReadsTheStoredValues) {
    TScratchDir dir;
    auto bcd = ParadoxTableFormat().Open(CopyFixture("paradoxdriver/bcd.db", dir), TOpenOptions{});
    TRecord r;
    // A nullptr stands for a blank field, which must read as an empty TValue and not as zero.
    const char* expected[3][3] = {
        {"1.23", "1", "0.12299999999999999800000000000000"},
        {"-1.23", "-1", "-0.12299999999999999800000000000000"},
        {"0.00", nullptr, "0.99990000000000001180000000000000"},
    };
    for (int pos = 0; pos < 3; ++pos) {
        bcd->ReadRecord(pos, r);
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(r[f], expected[pos][f] ? TValue::Decimal(expected[pos][f]) : TValue()) << pos << "," << f;
    }
    auto typ = ParadoxTableFormat().Open(CopyFixture("pxlib/TypSammlung.DB", dir), TOpenOptions{});
    const char* bcds[] = {"40.000000", nullptr, "13.123457", "0.000000", "-40.000000"};
    for (int pos = 0; pos < 5; ++pos) {
        typ->ReadRecord(pos, r);
        EXPECT_EQ(r[5], bcds[pos] ? TValue::Decimal(bcds[pos]) : TValue()) << pos;
    }
    // Positions follow table order, not the text: position 2 holds the record that calls itself
    // the fifth.
    typ->ReadRecord(2, r);
    EXPECT_EQ(r[9], TValue::Text("Dies ist eine Memo im 'F\xfc" "nften Datensat'"));
    EXPECT_EQ(r[0], TValue::Text("F\xfc" "nfter Datensatz"));
    EXPECT_EQ(r[6], TValue::Date(-366));
}

// Each of the 11 rows runs both parameterized tests, giving 22 cases.
INSTANTIATE_TEST_SUITE_P(Fixtures, ParadoxFixtureTest, ::testing::ValuesIn(kFixtures));

}  // namespace
}  // namespace korvex::test
