// The production index we write: key bytes, tags rebuilt from the fixture's .mdx, and every
// tag kept in key order through appends, edits, deletes, packs and tag changes, as
// DBD::XBase's index reader walks the B-trees (skipped when it is not installed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "DBaseTestUtil.h"
#include "engine/DateUtil.h"
#include "engine/EngineError.h"
#include "engine/dbase/DBaseCreate.h"
#include "engine/dbase/DBaseMdxKey.h"
#include "engine/dbase/DBaseTable.h"

namespace korvex {
namespace {

// Checks the index keys alone first, then whole .mdx files after writes made through TDBaseTable.
// Most table tests follow one path: change records or tags, open the .mdx separately with
// TMdxIndex, and compare its entries with those ExpectedIndexEntries works out from the records.
// Where the Perl reader gives an order, that must agree too. Random rows come from generators with
// fixed seeds, so a failing run can be repeated.
std::string Hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

std::optional<std::vector<uint32_t>> PerlOrder(const std::string& mdx, const std::string& tag) {
    return test::IndexOrderByPerl(mdx, tag);
}

std::vector<uint32_t> RecNos(const std::vector<TMdxEntry>& entries) {
    std::vector<uint32_t> out;
    for (const auto& e : entries) out.push_back(e.RecNo);
    return out;
}

// AddIndex refuses a shared open, as AddAndDeleteTags checks; the tests that pack a table open it
// this way too.
TOpenOptions Exclusive() {
    TOpenOptions o;
    o.Exclusive = true;
    return o;
}

TEST(DBaseMdxKey, NumericAndDateKeys) {
    struct Case { double Value; int Hint; const char* Hex; };
    // The first three are the keys dBASE stored in the fixture TEST.MDX for an N(10) field.
    const Case cases[] = {
        {10, 10, "362910000000000000000000"}, {15, 10, "362915000000000000000000"},
        {20, 10, "362920000000000000000000"}, {-3.5, 0, "358935000000000000000000"},
        {0.05, 0, "330550000000000000000000"}, {0, 0, "340100000000000000000000"},
    };
    for (const auto& c : cases) {
        TMdxKeyFormat f{'N', 12, c.Hint};
        const std::string key = EncodeMdxKey(TExprValue::Num(c.Value), f);
        EXPECT_EQ(Hex(key), c.Hex) << c.Value;
        EXPECT_DOUBLE_EQ(DecodeMdxNumber(key, 'N'), c.Value);
    }
    // The values cross zero, fractions and several magnitudes; each neighbouring pair must compare
    // as less, so a slip in the handling of sign or exponent shows at the pair where it happens.
    const std::vector<double> sorted = {-1000.5, -3, -0.25, 0, 0.001, 7, 12.75, 99, 100, 123456789};
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        const TMdxKeyFormat f{'N', 12, 0};
        EXPECT_LT(CompareMdxKeys(EncodeMdxKey(TExprValue::Num(sorted[i]), f), EncodeMdxKey(TExprValue::Num(sorted[i + 1]), f), 'N'), 0)
            << sorted[i];
    }
    // A date key takes 8 bytes where a numeric one takes 12, and the same decoder reads both, told
    // apart by the type letter.
    const std::string day = EncodeMdxKey(TExprValue::Date(DaysFromCivil(2000, 1, 1)), TMdxKeyFormat{'D', 8, 0});
    EXPECT_DOUBLE_EQ(DecodeMdxNumber(day, 'D'), 2451545.0);  // the Julian day of 2000-01-01
}

TEST(DBaseMdx, RebuiltFixtureIndexEqualsTheOriginal) {
    test::TTempDir dir;
    const std::string path = dir.CopyFixture("jdbfdriver/TEST.DBF");
    const std::string mdx = dir.CopyFixture("jdbfdriver/TEST.MDX");
    std::vector<std::vector<TMdxEntry>> original;
    {
        // The entries are copied out and this reader is closed before the pack, which replaces the
        // very file they came from.
        const TMdxIndex index(mdx, false);
        for (size_t t = 0; t < index.Tags().size(); ++t) original.push_back(index.ReadEntries(t));
    }
    TDBaseTable table(path, Exclusive());
    ASSERT_FALSE(table.CursorProps().ReadOnly) << table.CursorProps().ReadOnlyReason;
    EXPECT_EQ(table.ExpectedIndexEntries().size(), original.size());
    table.Pack();  // nothing to remove; the index is written anew
    const TMdxIndex rebuilt(mdx, false);
    ASSERT_EQ(rebuilt.Tags().size(), 2u);
    for (size_t t = 0; t < original.size(); ++t) {
        const auto ours = rebuilt.ReadEntries(t);
        ASSERT_EQ(ours.size(), original[t].size());
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i].RecNo, original[t][i].RecNo);
            // Compared as hex so that a mismatch prints readable bytes.
            EXPECT_EQ(Hex(ours[i].Key), Hex(original[t][i].Key));
        }
        if (const auto perl = PerlOrder(mdx, rebuilt.Tags()[t].Name)) {
            EXPECT_EQ(*perl, RecNos(original[t]));
        }
    }
}

// A table with a text, a number and a date field and tags of each key kind and option.
struct TIndexedTable {
    // Members are initialised in the order they are declared, so Dir must stay above Path and Mdx,
    // whose names are built from it.
    test::TTempDir Dir;
    std::string Path = Dir.File("people.dbf");
    std::string Mdx = Dir.File("people.mdx");

    TIndexedTable() {
        TIndexDef byName{"BYNAME", "NAME", {}, "", ""};
        TIndexDef byQty{"BYQTY", "QTY", {TIndexOption::ixDescending}, "", ""};
        // The key is the date as text followed by the name, so records sort by day first. The
        // filter keeps part of them out of the tag: a QTY of 10.00 has no entry, 10.01 has one.
        TIndexDef byDay{"BYDAY", "", {TIndexOption::ixExpression}, "DTOS(DAY)+UPPER(NAME)", "QTY > 10"};
        TIndexDef uniq{"UNIQNAME", "NAME", {TIndexOption::ixUnique}, "", ""};
        CreateDBaseTable(Path, {test::NativeField("NAME", 'C', 40), test::NativeField("QTY", 'N', 2, 9),
                                test::NativeField("DAY", 'D')},
                         {byName, byQty, byDay, uniq}, {});
    }
};

// Eight names with 50 suffixes make 400 texts, so 1500 rows must repeat some and exercise the
// unique tag. Mixed case makes NAME and UPPER(NAME) sort differently, and QTY runs from -100.00 to
// 99.99, on both sides of the BYDAY filter. The braces fix the order of the rng calls from left to
// right, so a seed gives the same rows everywhere.
TRecord Row(std::mt19937& rng) {
    static const char* kNames[] = {"pear", "Apple", "fig", "kiwi", "plum", "date", "lime", "Zest"};
    return {TValue::Text(std::string(kNames[rng() % 8]) + std::to_string(rng() % 50)),
            TValue::Float(static_cast<double>(static_cast<int>(rng() % 20000) - 10000) / 100.0),
            TValue::Date(DaysFromCivil(1990, 1, 1) + static_cast<int32_t>(rng() % 9000))};
}

// Every tag holds exactly the entries the records call for, and DBD::XBase walks it in order.
void ExpectTagsMatchRecords(TDBaseTable& table, const std::string& mdx) {
    const auto expected = table.ExpectedIndexEntries();
    // Opened afresh from the path, so the check sees what is in the file and not what the table
    // holds in memory.
    const TMdxIndex index(mdx, false);
    ASSERT_EQ(index.Tags().size(), expected.size());
    for (size_t t = 0; t < expected.size(); ++t) {
        SCOPED_TRACE(index.Tags()[t].Name);
        const auto got = index.ReadEntries(t);
        // Equal record lists also mean equal lengths, which keeps the key loop below in bounds. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(RecNos(got), RecNos(expected[t]));
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].Key, expected[t][i].Key) << i;
        if (const auto perl = PerlOrder(mdx, index.Tags()[t].Name)) {
            EXPECT_EQ(*perl, RecNos(expected[t]));
        }
    }
}

TEST(DBaseMdx, CreatedTableHasItsTagsAndFlag) {
    TIndexedTable fx;
    TDBaseTable table(fx.Path, {});
    EXPECT_FALSE(table.CursorProps().ReadOnly);
    EXPECT_EQ(table.Header().TableFlags & 0x01, 0x01);
    const auto defs = table.IndexDefs();
    ASSERT_EQ(defs.size(), 4u);
    EXPECT_EQ(defs[1].Name, "BYQTY");
    EXPECT_TRUE(defs[1].Options.Contains(TIndexOption::ixDescending));
    EXPECT_EQ(defs[2].Expression, "DTOS(DAY)+UPPER(NAME)");
    EXPECT_EQ(defs[2].Filter, "QTY > 10");
    EXPECT_TRUE(defs[3].Options.Contains(TIndexOption::ixUnique));
    // No record has been added yet, so this covers tags with no entries.
    ExpectTagsMatchRecords(table, fx.Mdx);
}

TEST(DBaseMdx, EveryKindOfWriteKeepsTheTagsInOrder) {
    TIndexedTable fx;
    std::mt19937 rng(7);
    TDBaseTable table(fx.Path, Exclusive());
    for (int i = 0; i < 1500; ++i) table.InsertRecord(Row(rng));  // enough to split pages twice over
    {
        SCOPED_TRACE("appends");
        ExpectTagsMatchRecords(table, fx.Mdx);
    }
    for (int i = 0; i < 5; ++i) table.UpdateRecord(static_cast<int64_t>(rng() % 1500), Row(rng));
    {
        SCOPED_TRACE("edits");
        ExpectTagsMatchRecords(table, fx.Mdx);
    }
    // Each delete shortens the list of live records, but 1461 are still there before the last one,
    // so a position below 1400 is in range every time.
    for (int i = 0; i < 40; ++i) table.DeleteRecord(static_cast<int64_t>(rng() % 1400));
    {
        SCOPED_TRACE("deletes");
        ExpectTagsMatchRecords(table, fx.Mdx);
    }
    table.Pack();
    {
        SCOPED_TRACE("pack");
        // 1500 appended less 40 deleted; repeated names were not refused by the unique tag, or the
        // count would be lower.
        EXPECT_EQ(table.RecordCount(), 1460);
        ExpectTagsMatchRecords(table, fx.Mdx);
    }
    table.InsertRecord(Row(rng));
    table.SetOrder("BYQTY");  // the view's order agrees with the tag's (deleted records aside)
    TRecord prev, cur;
    for (int64_t i = 0; i + 1 < table.RecordCount(); ++i) {
        table.ReadRecord(i, prev);
        table.ReadRecord(i + 1, cur);
        // BYQTY is descending, so values may only fall or stay equal from one position to the
        // next.
        ASSERT_GE(prev[1].AsFloat(), cur[1].AsFloat());
    }
}

TEST(DBaseMdx, TwoSharedOpensKeepOneIndex) {
    TIndexedTable fx;
    std::mt19937 rng(5);
    {
        TDBaseTable a(fx.Path, {});
        TDBaseTable b(fx.Path, {});
        // Odd turns go through a and even ones through b, so each open keeps adding to an index
        // the other has just changed.
        for (int i = 0; i < 400; ++i) (i % 2 ? a : b).InsertRecord(Row(rng));
        a.UpdateRecord(3, Row(rng));  // a writes the index anew; b must follow it
        for (int i = 0; i < 100; ++i) (i % 3 ? b : a).InsertRecord(Row(rng));
    }
    TDBaseTable table(fx.Path, {});
    EXPECT_EQ(table.RecordCount(), 500);
    ExpectTagsMatchRecords(table, fx.Mdx);
}

TEST(DBaseMdx, AppendsGrowTheFixtureIndexInPlace) {
    test::TTempDir dir;
    const std::string path = dir.CopyFixture("jdbfdriver/TEST.DBF");
    const std::string mdx = dir.CopyFixture("jdbfdriver/TEST.MDX");
    TDBaseTable table(path, {});
    // This is the file's size in bytes, taken before the appends.
    const auto pages = std::filesystem::file_size(mdx);
    std::mt19937 rng(3);
    for (int i = 0; i < 100; ++i)  // TEST1 holds 18 keys a block, TEST2 63: both split
        table.InsertRecord({TValue::Text("k" + std::to_string(rng() % 1000)), TValue::Integer(static_cast<int64_t>(rng() % 500) - 250)});
    EXPECT_GT(std::filesystem::file_size(mdx), pages);  // grown, not written anew
    ExpectTagsMatchRecords(table, mdx);
}

TEST(DBaseMdx, AddAndDeleteTags) {
    TIndexedTable fx;
    std::mt19937 rng(11);
    {
        TDBaseTable table(fx.Path, {});
        for (int i = 0; i < 300; ++i) table.InsertRecord(Row(rng));
        EXPECT_THROW(table.AddIndex({"BYDAYONLY", "DAY", {}, "", ""}), EDBEngineError);  // not exclusive
    }
    TDBaseTable table(fx.Path, Exclusive());
    table.AddIndex({"BYDAYONLY", "DAY", {}, "", ""});
    table.AddIndex({"QTYDAY", "QTY;DAY", {}, "", ""});  // fields in turn, not a sum
    // STR takes the field's own width 9 and 2 decimals, so each number fills the same number of
    // characters and the date after it starts at a fixed place.
    EXPECT_EQ(table.IndexDefs().back().Expression, "STR(QTY,9,2)+DTOS(DAY)");
    ExpectTagsMatchRecords(table, fx.Mdx);
    // In turn: a name already in use, a name starting with a digit, a field the table does not
    // have, and an expression whose result is logical.
    for (const TIndexDef& bad : {TIndexDef{"BYNAME", "NAME", {}, "", ""}, TIndexDef{"9X", "NAME", {}, "", ""},
                                 TIndexDef{"NOFIELD", "NOPE", {}, "", ""}, TIndexDef{"LOGIC", "", {}, "QTY > 1", ""}})
        EXPECT_THROW(table.AddIndex(bad), EDBEngineError) << bad.Name;
    table.SetOrder("BYNAME");
    // Deleting the tag that sets the current order, here named in lower case, puts the table back
    // in natural order.
    table.DeleteIndex("byname");
    EXPECT_EQ(table.Order(), "");
    // Four tags at creation, two added, one deleted: the four refused definitions left nothing
    // behind.
    EXPECT_EQ(table.IndexDefs().size(), 5u);
    ExpectTagsMatchRecords(table, fx.Mdx);
    // These are all the tags that remain; with the last one the .mdx file itself goes and the flag
    // bit is cleared.
    for (const char* name : {"BYQTY", "BYDAY", "UNIQNAME", "BYDAYONLY", "QTYDAY"}) table.DeleteIndex(name);
    EXPECT_FALSE(std::filesystem::exists(fx.Mdx));
    EXPECT_EQ(table.Header().TableFlags & 0x01, 0);
    // The line above looks at the header the open table holds; this one reads the flag byte from
    // the file, where it must be cleared as well.
    EXPECT_EQ(test::ReadAll(fx.Path)[28] & 0x01, 0);
}

TEST(DBaseMdx, UnevaluableTagMakesTheTableReadOnly) {
    TIndexedTable fx;
    std::string bytes = test::ReadAll(fx.Mdx);
    const size_t at = bytes.find("DTOS(DAY)");
    ASSERT_NE(at, std::string::npos);
    // Four characters replace four, so nothing else in the file moves and only the expression
    // changes.
    bytes.replace(at, 4, "SOUN");  // SOUNDEX is not in the evaluator
    test::WriteAll(fx.Mdx, bytes);
    TDBaseTable table(fx.Path, {});
    // The open itself succeeds: the records can still be read, and the reason names the index file
    // at fault.
    EXPECT_TRUE(table.CursorProps().ReadOnly);
    EXPECT_NE(table.CursorProps().ReadOnlyReason.find("people.mdx"), std::string::npos);
}

}  // namespace
}  // namespace korvex
