#include <gtest/gtest.h>

#include "SqlTestFolder.h"
#include "engine/DateUtil.h"
#include "engine/sql/SqlResultDriver.h"
#include "foundation/Errors.h"

namespace korvex::test {
namespace {

using FT = TFieldType;

class SqlResult : public TSqlFolderTest {
protected:
    TSqlResultDriver Open(const std::string& sql, bool live = true, const TSqlProgress& progress = {}) {
        return TSqlResultDriver(folder.Connect(), sql, live, progress);
    }
};

TEST_F(SqlResult, FieldsComeFromTheTableOrFromTheValues) {
    TSqlResultDriver r = Open(
        "select ORDERNO, NOTE as REMARK, SALEDATE, AMOUNT * 2 as TWICE, 'n' || ORDERNO as TAG, "
        "CUSTNO * 1 as C, TOTAL from orders order by ORDERNO");
    const struct { const char* Name; FT Type; int Size; } want[] = {
        {"ORDERNO", FT::ftInteger, 0}, {"REMARK", FT::ftString, 20}, {"SALEDATE", FT::ftDate, 0},
        {"TWICE", FT::ftFloat, 0},     {"TAG", FT::ftString, 2},     {"C", FT::ftInteger, 0},
        {"TOTAL", FT::ftBCD, 2}};
    ASSERT_EQ(r.FieldDefs().size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(r.FieldDefs()[i].Name, want[i].Name);
        EXPECT_EQ(r.FieldDefs()[i].DataType, want[i].Type) << want[i].Name;
        EXPECT_EQ(r.FieldDefs()[i].Size, want[i].Size) << want[i].Name;
        EXPECT_EQ(r.FieldDefs()[i].FieldNo, static_cast<int>(i + 1));
    }
    ASSERT_EQ(r.RecordCount(), 3);
    TRecord rec;
    r.ReadRecord(0, rec);
    EXPECT_EQ(rec[1], TValue::Text("caf\xE9"));  // back in the table's code page
    EXPECT_EQ(rec[2], TValue::Date(DaysFromCivil(2024, 1, 15)));
    EXPECT_EQ(rec[3], TValue::Float(201));
    EXPECT_EQ(rec[4], TValue::Text("n1"));
    EXPECT_EQ(rec[6], TValue::Decimal("12.50"));
}

TEST_F(SqlResult, LiveResultChangesReachTheTable) {
    TSqlResultDriver r = Open("select NOTE, ORDERNO from orders where CUSTNO = 10 order by ORDERNO");
    ASSERT_TRUE(r.Live());
    EXPECT_FALSE(r.CursorProps().ReadOnly);
    r.UpdateRecord(1, {TValue::Text("late"), TValue::Integer(3)});
    EXPECT_EQ(folder.Orders->Rows[2].second[5], TValue::Text("late"));
    EXPECT_EQ(folder.Orders->Rows[2].second[7], TValue());  // untouched fields stay
    const int64_t pos = r.InsertRecord({TValue::Text("new"), TValue::Integer(9)});
    EXPECT_EQ(pos, 2);
    ASSERT_EQ(folder.Orders->Rows.size(), 4u);
    EXPECT_EQ(folder.Orders->Rows[3].second[0], TValue::Integer(9));
    r.DeleteRecord(0);
    EXPECT_EQ(r.RecordCount(), 2);
    EXPECT_EQ(folder.Orders->Rows.size(), 3u);
    EXPECT_EQ(folder.Orders->Rows[0].second[0], TValue::Integer(2));
    EXPECT_THROW(r.UpdateRecord(0, {TValue::Text("x"), TValue::Integer(2)}), EDBEngineError);  // key violation
    TRecord rec;
    r.ReadRecord(0, rec);
    EXPECT_EQ(rec[0], TValue::Text("late"));
}

TEST_F(SqlResult, OtherResultsRefuseChanges) {
    const char* const notLive[] = {
        "select distinct CUSTNO from orders",
        "select CUSTNO, count(*) from orders group by CUSTNO",
        "select o.ORDERNO from orders o join customer c on c.CUSTNO = o.CUSTNO",
        "select ORDERNO from orders, customer",
        "select ORDERNO from orders union select CUSTNO from customer",
        "select ORDERNO, AMOUNT * 2 from orders",
    };
    for (const char* sql : notLive) {
        TSqlResultDriver r = Open(sql);
        EXPECT_FALSE(r.Live()) << sql;
        EXPECT_TRUE(r.CursorProps().ReadOnly) << sql;
        try {
            r.DeleteRecord(0);
            ADD_FAILURE() << sql;
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), kErrReadOnly);
            EXPECT_NE(std::string(e.what()).find("single-table SELECT"), std::string::npos);
        }
    }
    EXPECT_FALSE(Open("select * from orders", false).Live());
    EXPECT_EQ(folder.Orders->Rows.size(), 3u);
}

TEST_F(SqlResult, StatementsWithoutRowsAreNotRunByOpen) {
    ExpectSqlError([&] { Open("delete from orders"); }, "delete from orders", "ExecSQL");
    ExpectSqlError([&] { Open("drop table orders"); }, "drop table orders", "ExecSQL");
    EXPECT_EQ(folder.Orders->Rows.size(), 3u);
}

// A result read whole is read at open; a streamed one when it is read to its end (its count),
// and what was read before the abort stays readable.
TEST_F(SqlResult, ReadingCanBeAborted) {
    int64_t seen = 0;
    const TSqlProgress stopAtTwo = [&](int64_t n) { return (seen = n) < 2; };
    EXPECT_THROW(Open("select ORDERNO, AMOUNT * 2 from orders", false, stopAtTwo), EAbort);
    EXPECT_EQ(seen, 2);
    seen = 0;
    TSqlResultDriver r = Open("select * from orders", false, stopAtTwo);
    EXPECT_EQ(seen, 0);
    EXPECT_THROW(r.RecordCount(), EAbort);
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(r.KnownRecordCount());
    TRecord rec;
    r.ReadRecord(1, rec);
    EXPECT_EQ(rec[0], TValue::Integer(2));
}

TEST_F(SqlResult, StreamedResultReadsOnlyAsFarAsAsked) {
    for (const bool live : {false, true}) {
        TSqlResultDriver r = Open("select ORDERNO, NOTE from orders where ORDERNO > 1 order by ORDERNO", live);
        ASSERT_TRUE(r.Streamed());
        EXPECT_EQ(r.Live(), live);
        EXPECT_TRUE(r.DefersCount());
        EXPECT_FALSE(r.KnownRecordCount());
        EXPECT_TRUE(r.HasRecord(0));
        EXPECT_FALSE(r.KnownRecordCount());  // one row reached, the statement goes on
        TRecord rec;
        r.ReadRecord(1, rec);
        EXPECT_EQ(rec[0], TValue::Integer(3));
        EXPECT_FALSE(r.HasRecord(2));
        EXPECT_EQ(r.KnownRecordCount(), 2);
        EXPECT_FALSE(r.DefersCount());
        EXPECT_THROW(r.ReadRecord(2, rec), EDBEngineError);
    }
    // Results that are not one table's fields are read whole and counted at once.
    TSqlResultDriver whole = Open("select ORDERNO * 2 from orders");
    EXPECT_FALSE(whole.Streamed());
    EXPECT_EQ(whole.KnownRecordCount(), 3);
}

}  // namespace
}  // namespace korvex::test
