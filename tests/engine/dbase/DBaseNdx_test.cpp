// Single indexes (.ndx) of the DBD-XBase fixtures: definitions, and entries in the order
// DBD::XBase's index reader walks them (checked where it is installed), keys never falling;
// and the .ndx kept through appends, edits, deletes and packs, as DBD::XBase reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "DBaseTestUtil.h"
#include "engine/EngineError.h"
#include "engine/dbase/DBaseMdxKey.h"
#include "engine/DateUtil.h"
#include "engine/Table.h"
#include "engine/dbase/DBaseCheck.h"
#include "engine/dbase/DBaseNdxFile.h"
#include "engine/dbase/DBaseTable.h"
#include "foundation/LittleEndian.h"

namespace korvex {
namespace {

double NumberOf(const std::string& key) {
    double d = 0;
    std::memcpy(&d, key.data(), 8);
    return d;
}

TEST(DBaseNdx, FixtureIndexesReadInKeyOrder) {
    struct Case { const char* File; const char* Expression; char Type; size_t Records; };
    for (const Case& c : {Case{"DBD-XBase/ndx-char.ndx", "v1", 'C', 28}, Case{"DBD-XBase/ndx-num.ndx", "field1", 'N', 594},
                          Case{"DBD-XBase/ndx-date.ndx", "field1", 'N', 297}}) {
        SCOPED_TRACE(c.File);
        const TNdxFile ndx = ReadNdxFile(test::FixturePath(c.File));
        EXPECT_EQ(ndx.Expression, c.Expression);
        EXPECT_EQ(ndx.KeyType, c.Type);
        ASSERT_EQ(ndx.Entries.size(), c.Records);
        for (size_t i = 1; i < ndx.Entries.size(); ++i) {
            const auto& a = ndx.Entries[i - 1].Key;
            const auto& b = ndx.Entries[i].Key;
            ASSERT_TRUE(c.Type == 'C' ? a <= b : NumberOf(a) <= NumberOf(b)) << i;
        }
        std::vector<uint32_t> ours;
        for (const auto& e : ndx.Entries) ours.push_back(e.RecNo);
        if (const auto perl = test::IndexOrderByPerl(test::FixturePath(c.File), "x")) {
            EXPECT_EQ(ours, *perl);
        }
    }
}

TEST(DBaseNdx, DamagedIndexIsANamedError) {
    test::TTempDir dir;
    const std::string path = dir.CopyFixture("DBD-XBase/ndx-num.ndx");
    std::string bytes = test::ReadAll(path);
    bytes[0] = 99;  // the root beyond the end
    test::WriteAll(path, bytes);
    try {
        ReadNdxFile(path);
        FAIL() << "read a damaged index";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kErrCorruptIndex);
        EXPECT_NE(std::string(e.what()).find("ndx-num.ndx"), std::string::npos);
    }
}

// One entry of an .ndx as DBD::XBase reads it: the index's key and the record's own value.
struct TPerlEntry {
    uint32_t RecNo;
    std::string Key, Value;
    bool Deleted;
};

// Through scripts/ndx_check.pl; nullopt when DBD::XBase is not installed.
std::optional<std::vector<TPerlEntry>> PerlEntries(const std::string& ndx, const std::string& dbf) {
    if (!test::IndexOrderByPerl(ndx, "x")) return std::nullopt;
    const std::string out = test::PerlScriptOutput("ndx_check.pl '" + ndx + "' '" + dbf + "'");
    std::vector<TPerlEntry> entries;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream cols(line);
        std::string no, key, value, deleted;
        std::getline(cols, no, '\t');
        std::getline(cols, key, '\t');
        std::getline(cols, value, '\t');
        std::getline(cols, deleted, '\t');
        entries.push_back({static_cast<uint32_t>(std::stoul(no)), key, value, deleted == "1"});
    }
    return entries;
}

// Every record of the table once, under its own value, in key order.
void ExpectSound(const std::string& ndx, const std::string& dbf, char type, uint32_t records) {
    const TNdxFile ours = ReadNdxFile(ndx);
    ASSERT_EQ(ours.Entries.size(), records);
    const auto perl = PerlEntries(ndx, dbf);
    if (!perl) GTEST_SKIP() << "DBD::XBase is not installed";
    ASSERT_EQ(perl->size(), records);
    std::vector<bool> seen(records + 1, false);
    for (size_t i = 0; i < perl->size(); ++i) {
        const TPerlEntry& e = (*perl)[i];
        ASSERT_TRUE(e.RecNo >= 1 && e.RecNo <= records && !seen[e.RecNo]) << "record " << e.RecNo;
        seen[e.RecNo] = true;
        EXPECT_EQ(e.RecNo, ours.Entries[i].RecNo) << i;
        if (type == 'C') {
            EXPECT_EQ(e.Key, e.Value) << "record " << e.RecNo;
            if (i > 0) {
                EXPECT_LE((*perl)[i - 1].Key, e.Key) << i;
            }
        } else {
            EXPECT_DOUBLE_EQ(std::stod(e.Key), std::stod(e.Value)) << "record " << e.RecNo;
            if (i > 0) {
                EXPECT_LE(std::stod((*perl)[i - 1].Key), std::stod(e.Key)) << i;
            }
        }
    }
}

TValue ValueFor(char type, std::mt19937& rng) {
    switch (type) {
        case 'C': return TValue::Text("k" + std::to_string(rng() % 5000));
        case 'N': return TValue::Integer(static_cast<int64_t>(rng() % 20000) - 5000);
        default: return TValue::Date(DaysFromCivil(1990, 1, 1) + static_cast<int32_t>(rng() % 6000));
    }
}

TEST(DBaseNdx, KeptInKeyOrderThroughWritesAndPack) {
    struct Case { const char* Stem; char Type; int Appends; };
    for (const Case& c : {Case{"ndx-char", 'C', 120}, Case{"ndx-num", 'N', 700}, Case{"ndx-date", 'D', 400}}) {
        SCOPED_TRACE(c.Stem);
        test::TTempDir dir;
        const std::string dbf = dir.CopyFixture(std::string("DBD-XBase/") + c.Stem + ".dbf");
        const std::string ndx = dir.CopyFixture(std::string("DBD-XBase/") + c.Stem + ".ndx");
        std::mt19937 rng(7);
        uint32_t records = 0;
        {
            TOpenOptions exclusive;
            exclusive.Exclusive = true;
            TDBaseTable table(dbf, exclusive);
            ASSERT_EQ(table.SingleIndexes().size(), 1u);
            ASSERT_FALSE(table.CursorProps().ReadOnly) << table.CursorProps().ReadOnlyReason;
            const auto defs = table.IndexDefs();
            ASSERT_EQ(defs.size(), 1u);
            EXPECT_EQ(defs[0].Name, std::string(c.Stem) + ".ndx");
            for (int i = 0; i < c.Appends; ++i) table.InsertRecord({ValueFor(c.Type, rng)});
            TRecord first;
            table.ReadRecord(0, first);
            for (int i = 0; i < 60; ++i) {  // keys that move, some onto keys held already
                const int64_t pos = static_cast<int64_t>(rng() % static_cast<uint32_t>(table.RecordCount()));
                table.UpdateRecord(pos, {i % 5 == 0 ? first[0] : ValueFor(c.Type, rng)});
            }
            for (int i = 0; i < 25; ++i)
                table.DeleteRecord(static_cast<int64_t>(rng() % static_cast<uint32_t>(table.RecordCount())));
            records = table.PhysicalCount();
        }
        ExpectSound(ndx, dbf, c.Type, records);
        EXPECT_TRUE(CheckDBaseTable(dbf, {}).empty());
        {
            TOpenOptions exclusive;
            exclusive.Exclusive = true;
            TDBaseTable table(dbf, exclusive);
            table.Pack();
            records = table.PhysicalCount();
            table.SetOrder(std::string(c.Stem) + ".ndx");
            EXPECT_EQ(table.RecordCount(), records);
        }
        ExpectSound(ndx, dbf, c.Type, records);
    }
}

TEST(DBaseNdx, TheCheckReadsSingleIndexes) {
    struct Case { const char* What; size_t At; uint32_t RecNo; const char* Expected; };
    // ndx-num.ndx: block 1 is a leaf of 16-byte items; its first item names record 1.
    for (const Case& c : {Case{"sound", 0, 0, ""}, Case{"a record twice", 512 + 4 + 4, 100, "holds record 100 twice"},
                          Case{"no such record", 512 + 4 + 4, 9999, "holds record 9999, which does not exist"}}) {
        SCOPED_TRACE(c.What);
        test::TTempDir dir;
        const std::string dbf = dir.CopyFixture("DBD-XBase/ndx-num.dbf");
        const std::string ndx = dir.CopyFixture("DBD-XBase/ndx-num.ndx");
        if (c.At) {
            std::string bytes = test::ReadAll(ndx);
            PutLE16(bytes, c.At, c.RecNo);
            test::WriteAll(ndx, bytes);
        }
        std::string lines;
        for (const auto& l : CheckDBaseTable(dbf, {})) lines += l + "\n";
        if (*c.Expected) {
            EXPECT_NE(lines.find(c.Expected), std::string::npos) << lines;
            EXPECT_NE(lines.find("ndx-num.ndx"), std::string::npos) << lines;
        } else {
            EXPECT_EQ(lines, "");
        }
    }
}

TEST(DBaseNdx, IndexFilesNamedByTheOpenerAreKept) {
    test::TTempDir dir;
    const std::string dbf = dir.CopyFixture("DBD-XBase/ndx-num.dbf");
    std::filesystem::copy_file(test::FixturePath("DBD-XBase/ndx-num.ndx"), dir.File("BYFIELD.NDX"));
    std::filesystem::permissions(dir.File("BYFIELD.NDX"), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_TRUE(TDBaseTable(dbf, {}).SingleIndexes().empty());  // another stem: not opened unasked

    TTable table;
    table.SetDatabaseName(dir.File(""));
    table.SetTableName("ndx-num.dbf");
    table.SetIndexFiles({"byfield"});
    table.SetIndexName("BYFIELD.NDX");
    table.Open();
    EXPECT_EQ(table.RecordCount(), 594);
    table.Append();
    table.FieldByName("FIELD1").SetAsString("-7");
    table.Post();
    table.First();
    EXPECT_EQ(table.FieldByName("FIELD1").AsString(), "-7");  // the order of the index
    table.Close();
    ExpectSound(dir.File("BYFIELD.NDX"), dbf, 'N', 595);

    table.SetIndexFiles({"missing"});
    table.SetIndexName("");
    try {
        table.Open();
        FAIL() << "opened with a missing index file";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kErrFileNotFound);
        EXPECT_NE(std::string(e.what()).find("missing.ndx"), std::string::npos) << e.what();
    }
}

TEST(DBaseNdx, AnIndexThatCannotBeKeptMakesTheTableReadOnly) {
    struct Case { const char* What; size_t At; std::string Bytes; };
    for (const Case& c : {Case{"a key on no field", 24, std::string("nosuch\0", 7)},
                          Case{"a damaged header", 12, std::string("\0\0", 2)}}) {
        SCOPED_TRACE(c.What);
        test::TTempDir dir;
        const std::string dbf = dir.CopyFixture("DBD-XBase/ndx-char.dbf");
        const std::string ndx = dir.CopyFixture("DBD-XBase/ndx-char.ndx");
        std::string bytes = test::ReadAll(ndx);
        bytes.replace(c.At, c.Bytes.size(), c.Bytes);
        test::WriteAll(ndx, bytes);
        TDBaseTable table(dbf, {});
        EXPECT_TRUE(table.CursorProps().ReadOnly);
        EXPECT_NE(table.CursorProps().ReadOnlyReason.find("ndx-char.ndx"), std::string::npos)
            << table.CursorProps().ReadOnlyReason;
        EXPECT_THROW(table.InsertRecord({TValue::Text("x")}), EDBEngineError);
        EXPECT_EQ(test::ReadAll(ndx), bytes);
    }
}

}  // namespace
}  // namespace korvex
