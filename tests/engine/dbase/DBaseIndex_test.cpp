// Production index tags: definitions read from the .mdx, orders and seeks built from them,
// checked against the record order DBD::XBase's index reader gives for the same tags.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "DBaseTestUtil.h"
#include "engine/EngineError.h"
#include "engine/dbase/DBaseMdxFile.h"
#include "engine/dbase/DBaseTable.h"

namespace korvex {
namespace {

// Opens one fixture table read-only and checks its tags, from their definitions to the record
// order and seeks they give. Tests pick a tag with SetOrder, after which positions, reads and
// seeks follow that tag until an empty name brings natural order back. FirstFieldsInOrder reads
// each position in turn and joins the first fields, so a whole order compares as one string. The
// last test cuts a copy of the index instead.
TOpenOptions ReadOnly() {
    TOpenOptions o;
    o.ReadOnly = true;
    return o;
}

std::string FirstFieldsInOrder(TDBaseTable& t) {
    std::string out;
    TRecord r;
    for (int64_t i = 0; i < t.RecordCount(); ++i) {
        t.ReadRecord(i, r);
        out += (i ? " " : "") + test::DumpValue(r[0]);
    }
    return out;
}

TEST(DBaseIndex, TagsOfTheProductionIndex) {
    TDBaseTable t(test::FixturePath("jdbfdriver/TEST.DBF"), ReadOnly());
    const auto defs = t.IndexDefs();
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].Name, "TEST1");
    EXPECT_EQ(defs[0].Fields, "TEST1");
    EXPECT_TRUE(defs[0].Expression.empty());
    EXPECT_FALSE(defs[0].Options.Contains(TIndexOption::ixExpression));
    EXPECT_EQ(defs[1].Name, "TEST2");
    EXPECT_EQ(defs[1].Fields, "TEST2");
}

TEST(DBaseIndex, OrdersMatchDBDXBaseIndexReader) {
    TDBaseTable t(test::FixturePath("jdbfdriver/TEST.DBF"), ReadOnly());
    struct Case { const char* Tag; const char* Order; };
    // The orders DBD::XBase reads from TEST.MDX's pages for these tags.
    for (const Case& c : {Case{"TEST1", "0test3 test1 test2"}, Case{"test2", "test1 0test3 test2"}}) {
        t.SetOrder(c.Tag);
        EXPECT_EQ(FirstFieldsInOrder(t), c.Order) << c.Tag;
    }
    // The tag was asked for as test2: names match whatever their case, and Order gives back the
    // tag's own spelling.
    EXPECT_EQ(t.Order(), "TEST2");
    // Position 2 under TEST2 is the record test2, which stands at 1 in natural order: a bookmark
    // follows the record, not the position.
    const std::string bookmark = t.Bookmark(2);
    t.SetOrder("");
    EXPECT_EQ(FirstFieldsInOrder(t), "test1 test2 0test3");
    EXPECT_EQ(t.PositionOf(bookmark), 1);
    EXPECT_THROW(t.SetOrder("NOPE"), EDBEngineError);
}

TEST(DBaseIndex, SeekKeyFindsTheFirstKeyAtOrAfter) {
    TDBaseTable t(test::FixturePath("jdbfdriver/TEST.DBF"), ReadOnly());
    EXPECT_EQ(t.SeekKey({TValue::Integer(15)}), std::nullopt);  // natural order cannot seek
    t.SetOrder("TEST2");
    struct Case { TValue Key; int64_t Pos; };
    // Position 1 holds 15, so both 15 and the absent 11 land there; 99 lies past the last key and
    // gives 3, the record count, not nullopt.
    for (const auto& c : {Case{TValue::Integer(15), 1}, Case{TValue::Float(11), 1}, Case{TValue::Integer(99), 3},
                          Case{TValue::Integer(0), 0}})
        EXPECT_EQ(t.SeekKey({c.Key}), c.Pos) << test::DumpValue(c.Key);
    t.SetOrder("TEST1");
    // 0test3 sorts before the key test, and test1 is the first key not below it, hence position 1.
    EXPECT_EQ(t.SeekKey({TValue::Text("test")}), 1);
    EXPECT_EQ(t.SeekKey({TValue::Text("test2")}), 2);
}

TEST(DBaseIndex, DamagedIndexIsANamedError) {
    test::TTempDir dir;
    const std::string mdx = dir.CopyFixture("jdbfdriver/TEST.MDX");
    std::string bytes = test::ReadAll(mdx);
    bytes.resize(1000);  // the tag headers are gone
    test::WriteAll(mdx, bytes);
    try {
        ReadMdxTags(mdx);
        FAIL() << "read a cut index";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kErrCorruptIndex);
        EXPECT_NE(std::string(e.what()).find("TEST.MDX"), std::string::npos);
    }
}

}  // namespace
}  // namespace korvex
