// Damage in one part of a table hides only that part: a memo that cannot be read is marked in
// its record while every other value stays readable, the table turns read-only and says why,
// and a pack refuses rather than drop a memo the integrity check would call damaged. A header
// one byte short of its fields (a fault of some writers) opens read-only when the file agrees.
#include <gtest/gtest.h>

#include <functional>

#include "DBaseTestUtil.h"
#include "engine/EngineError.h"
#include "engine/dbase/DBaseTable.h"

namespace korvex {
namespace {

// DBD-XBase/test.dbf: header 193 bytes, records of 279 (flag, ID N5, MSG C254, NOTE M10, …);
// record 2 is deleted. Writes the ten bytes of record `phys`'s memo reference.
void PutNote(const std::string& path, size_t phys, const std::string& ten) {
    std::string b = test::ReadAll(path);
    b.replace(193 + phys * 279 + 1 + 5 + 254, 10, ten);
    test::WriteAll(path, b);
}

struct TMemoDamage {
    const char* What;
    std::function<void(const std::string& dbf, const std::string& dbt)> Damage;
    const char* Reason;  // a part of the read-only reason
};

const TMemoDamage kMemoDamages[] = {
    {"text", [](const std::string& dbf, const std::string&) { PutNote(dbf, 0, "  garbage!"); },
     "holds \"  garbage!\" where a memo block number belongs"},
    {"negative", [](const std::string& dbf, const std::string&) { PutNote(dbf, 0, "        -1"); }, "\"        -1\""},
    {"past 32 bits", [](const std::string& dbf, const std::string&) { PutNote(dbf, 0, "4294967295"); }, "\"4294967295\""},
    {"beyond the memo file", [](const std::string& dbf, const std::string&) { PutNote(dbf, 0, "       999"); },
     "beyond the end"},
    {"memo file cut short", [](const std::string&, const std::string& dbt) { test::WriteAll(dbt, test::ReadAll(dbt).substr(0, 520)); },
     "but its header names block 4"},
};

// test.dbf and its memo file in a folder of their own, damaged; with the bytes that followed.
struct TDamagedCopy {
    explicit TDamagedCopy(const TMemoDamage& damage)
        : Dbt(Dir.CopyFixture("DBD-XBase/test.dbt")), Dbf(Dir.CopyFixture("DBD-XBase/test.dbf")) {
        damage.Damage(Dbf, Dbt);
        Before = Bytes();
    }
    std::string Bytes() const { return test::ReadAll(Dbf) + test::ReadAll(Dbt); }
    test::TTempDir Dir;
    std::string Dbt, Dbf, Before;
};

TEST(DBaseMemoDamage, TheDamagedMemoIsMarkedTheRestReadsAndNothingIsWritten) {
    for (const auto& c : kMemoDamages) {
        SCOPED_TRACE(c.What);
        const TDamagedCopy copy(c);
        const std::string& dbf = copy.Dbf;
        {
            TDBaseTable table(dbf, {});
            ASSERT_EQ(table.RecordCount(), 2);
            TRecord first;
            table.ReadRecord(0, first);
            EXPECT_EQ(first[0], TValue::Integer(1));
            EXPECT_EQ(first[1], TValue::Text("Record no 1"));
            bool marked = false;
            for (const TValue& v : first) marked = marked || v.IsUnreadable();
            EXPECT_TRUE(marked || c.What == std::string("memo file cut short"));
            TRecord last;
            table.ReadRecord(1, last);
            EXPECT_EQ(last[0], TValue::Integer(3));
            const TCursorProps props = table.CursorProps();
            EXPECT_TRUE(props.ReadOnly);
            EXPECT_NE(props.ReadOnlyReason.find(c.Reason), std::string::npos) << props.ReadOnlyReason;
            try {
                table.UpdateRecord(1, last);
                ADD_FAILURE() << "a post went through";
            } catch (const EDBEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), kErrReadOnly) << e.what();
            }
        }
        EXPECT_EQ(copy.Bytes(), copy.Before);
    }
}

// The pack copies live records into new files; one whose memo it could not carry stops it
// before anything is replaced.
TEST(DBaseMemoDamage, PackRefusesATableWhoseMemoItCouldNotKeep) {
    for (const auto& c : kMemoDamages) {
        if (c.What == std::string("memo file cut short")) continue;  // read-only from the open
        SCOPED_TRACE(c.What);
        const TDamagedCopy copy(c);
        const std::string& dbf = copy.Dbf;
        TOpenOptions exclusive;
        exclusive.Exclusive = true;
        {
            TDBaseTable table(dbf, exclusive);
            try {
                table.Pack();
                ADD_FAILURE() << "packed";
            } catch (const EDBEngineError& e) {
                EXPECT_NE(std::string(e.what()).find("is not packed: record 1, field NOTE"), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(copy.Bytes(), copy.Before);
    }
}

TEST(DBaseMemoDamage, AHeaderOneByteShortOfItsFieldsReadsWhenTheFileAgrees) {
    test::TTempDir dir;
    dir.CopyFixture("DBD-XBase/test.dbt");
    const std::string dbf = dir.CopyFixture("DBD-XBase/test.dbf");
    std::string b = test::ReadAll(dbf);
    b[10] = static_cast<char>(static_cast<uint8_t>(b[10]) - 1);  // 278 instead of 279
    for (const bool withMarker : {true, false}) {
        SCOPED_TRACE(withMarker ? "with the end marker" : "without it");
        test::WriteAll(dbf, withMarker ? b : b.substr(0, b.size() - 1));
        TDBaseTable table(dbf, {});
        EXPECT_TRUE(table.CursorProps().ReadOnly);
        EXPECT_NE(table.CursorProps().ReadOnlyReason.find("one less than its fields need"), std::string::npos);
        TRecord r;
        table.ReadRecord(1, r);
        EXPECT_EQ(r[0], TValue::Integer(3));
        EXPECT_EQ(r[1], TValue::Text("Message no 3"));
    }
    test::WriteAll(dbf, b + "xx");  // records of neither length
    EXPECT_THROW(TDBaseTable(dbf, {}), EDBEngineError);
}

}  // namespace
}  // namespace korvex
