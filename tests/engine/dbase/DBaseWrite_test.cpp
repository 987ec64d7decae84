#include <gtest/gtest.h>

#include "DBaseTestUtil.h"
#include "engine/DateUtil.h"
#include "engine/EngineError.h"
#include "engine/EngineProgress.h"
#include "engine/dbase/DBaseCreate.h"
#include "engine/dbase/DBaseFormat.h"
#include "engine/dbase/DBaseTable.h"

namespace korvex {
namespace {

using test::DumpRecord;
using test::ReadAll;

template <typename... TArgs>
TFieldDef Field(TArgs... args) { return test::NativeField(args...); }

// C10, N(8,2), N(5,0), D, L, M: every dBASE III type.
std::vector<TFieldDef> DBase3Fields() {
    return {Field("NAME", 'C', 10), Field("PRICE", 'N', 2, 8), Field("QTY", 'N', 0, 5),
            Field("BORN", 'D'), Field("OK", 'L'), Field("NOTES", 'M')};
}

TRecord Row(const char* name, double price, int qty, int year, bool ok, const char* notes) {
    return {TValue::Text(name), TValue::Float(price), TValue::Integer(qty),
            TValue::Date(DaysFromCivil(year, 6, 15)), TValue::Boolean(ok),
            notes ? TValue::Text(notes) : TValue()};
}

TOpenOptions Exclusive() {
    TOpenOptions o;
    o.Exclusive = true;
    return o;
}

class DBaseWrite : public ::testing::Test {
protected:
    std::string Create(const std::vector<TFieldDef>& fields, int level = 0) {
        TCreateTableOptions o;
        o.Level = level;
        const std::string path = m_dir.File("t.dbf");
        CreateDBaseTable(path, fields, {}, o);
        return path;
    }
    test::TTempDir m_dir;
};

TEST_F(DBaseWrite, LevelIsTheLowestThatHoldsTheFields) {
    struct Case { std::vector<TFieldDef> Fields; int Level; uint8_t Version; };
    const Case cases[] = {
        {{Field("A", 'C', 5)}, 3, 0x03},
        {DBase3Fields(), 3, 0x83},
        {{Field("A", 'C', 5), Field("F", 'F', 2, 10)}, 4, 0x03},
        {{Field("F", 'F', 2, 10), Field("M", 'M')}, 4, 0x8B},
        {{Field("ID", '+'), Field("AT", '@'), Field("N", 'I'), Field("D", 'O')}, 7, 0x04},
        {{Field("B", 'B'), Field("G", 'G')}, 7, 0x8C},
    };
    for (const auto& c : cases) {
        test::TTempDir dir;
        const std::string path = dir.File("x.dbf");
        CreateDBaseTable(path, c.Fields, {}, {});
        EXPECT_EQ(static_cast<uint8_t>(ReadAll(path)[0]), c.Version);
        TDBaseTable t(path, {});
        EXPECT_EQ(t.CursorProps().TableLevel, c.Level == 4 && c.Version == 0x03 ? 3 : c.Level);
        EXPECT_EQ(t.FieldDefs().size(), c.Fields.size());
    }
}

TEST_F(DBaseWrite, RecordsRoundTripAndHeaderStaysRight) {
    const std::string path = Create(DBase3Fields());
    {
        TDBaseTable t(path, {});
        EXPECT_EQ(t.InsertRecord(Row("Alpha", 12.5, 3, 1999, true, "first memo")), 0);
        EXPECT_EQ(t.InsertRecord(Row("Beta", -0.25, -42, 2024, false, nullptr)), 1);
        EXPECT_EQ(t.InsertRecord(TRecord(6)), 2);
    }
    const std::string bytes = ReadAll(path);
    EXPECT_EQ(static_cast<uint8_t>(bytes[4]), 3);               // record count
    EXPECT_EQ(bytes.back(), '\x1A');                            // end marker after the last record
    TDBaseTable t(path, {});
    ASSERT_EQ(t.RecordCount(), 3);
    TRecord r;
    t.ReadRecord(0, r);
    EXPECT_EQ(DumpRecord(r), "Alpha | 12.5 | 3 | 1999-06-15 | T | first memo");
    t.ReadRecord(1, r);
    EXPECT_EQ(DumpRecord(r), "Beta | -0.25 | -42 | 2024-06-15 | F | <null>");
    t.ReadRecord(2, r);
    EXPECT_EQ(DumpRecord(r), "<null> | <null> | <null> | <null> | <null> | <null>");
}

TEST_F(DBaseWrite, ValuesThatDoNotFitAreRefusedNotCut) {
    const std::string path = Create(DBase3Fields());
    TDBaseTable t(path, {});
    struct Case { size_t Field; TValue Value; };
    const Case cases[] = {
        {0, TValue::Text("eleven char")},        // C10
        {1, TValue::Float(123456.78)},           // N(8,2) holds 99999.99 at most
        {1, TValue::Float(-12345.5)},            // the sign needs a place too
        {2, TValue::Integer(123456)},            // N(5,0)
        {3, TValue::Text("2020-01-01")},         // not a date
        {4, TValue::Integer(1)},                 // not a logical
    };
    for (const auto& c : cases) {
        TRecord rec = Row("ok", 1, 1, 2000, true, "memo");
        rec[c.Field] = c.Value;
        try {
            t.InsertRecord(rec);
            ADD_FAILURE() << "field " << c.Field << " took " << test::DumpValue(c.Value);
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), kErrValueOutOfRange);
            EXPECT_NE(std::string(e.what()).find(DBase3Fields()[c.Field].Name), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(t.RecordCount(), 0);
    TRecord fits = Row("ten chars!", 99999.99, -9999, 2000, true, nullptr);
    EXPECT_NO_THROW(t.InsertRecord(fits));
}

TEST_F(DBaseWrite, DeleteMarksAndPackRemoves) {
    const std::string path = Create(DBase3Fields());
    TDBaseTable t(path, Exclusive());
    for (int i = 0; i < 5; ++i)
        t.InsertRecord(Row(("r" + std::to_string(i)).c_str(), i, i, 2000, true, ("memo " + std::to_string(i)).c_str()));
    const std::string third = t.Bookmark(3);
    t.DeleteRecord(1);
    t.DeleteRecord(2);  // the former position 3
    EXPECT_EQ(ReadAll(path)[t.Header().HeaderSize + 1 * t.Header().RecordSize], '*');
    ASSERT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(t.PositionOf(third), std::nullopt);
    TRecord r;
    t.ReadRecord(2, r);
    EXPECT_EQ(test::DumpValue(r[0]), "r4");
    t.Pack();
    EXPECT_EQ(t.RecordCount(), 3);
    const std::string bytes = ReadAll(path);
    EXPECT_EQ(bytes.size(), t.Header().HeaderSize + 3 * t.Header().RecordSize + 1);
    EXPECT_EQ(static_cast<uint8_t>(bytes[4]), 3);
    std::vector<std::string> rows;
    for (int i = 0; i < 3; ++i) {
        t.ReadRecord(i, r);
        rows.push_back(test::DumpValue(r[0]) + "/" + test::DumpValue(r[5]));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"r0/memo 0", "r2/memo 2", "r4/memo 4"}));
}

// Stops when asked at the report after `stopAt` records; counts the reports.
class TPackHook : public TEngineProgress {
public:
    explicit TPackHook(int64_t stopAt) : m_stopAt(stopAt) {}
    void Progress(const std::string& what, int64_t done, int64_t total, bool& abort) override {
        EXPECT_NE(what.find("t.dbf"), std::string::npos);
        EXPECT_LE(done, total);
        ++Reports;
        abort = m_stopAt >= 0 && done >= m_stopAt;
    }
    int Reports = 0;

private:
    int64_t m_stopAt;
};

TEST_F(DBaseWrite, PackReportsProgressAndAStopLosesNothing) {
    const std::string path = Create(DBase3Fields());
    TDBaseTable t(path, Exclusive());
    for (int i = 0; i < 9000; ++i)
        t.InsertRecord(Row(("r" + std::to_string(i)).c_str(), i, i % 1000, 2000, true, i % 2 ? "odd" : nullptr));
    for (int i = 0; i < 10; ++i) t.DeleteRecord(i);
    const std::string table = ReadAll(path), memo = ReadAll(m_dir.File("t.dbt"));
    {
        TPackHook stop(4096);
        const TEngineProgressGuard guard(&stop);
        EXPECT_THROW(t.Pack(), EAbort);
        EXPECT_EQ(stop.Reports, 2);
    }
    EXPECT_EQ(ReadAll(path), table);
    EXPECT_EQ(ReadAll(m_dir.File("t.dbt")), memo);
    EXPECT_FALSE(std::filesystem::exists(path + ".pack"));
    EXPECT_EQ(t.RecordCount(), 8990);
    TPackHook watch(-1);
    const TEngineProgressGuard guard(&watch);
    t.Pack();
    EXPECT_GE(watch.Reports, 4);  // the start, two steps and the end
    EXPECT_EQ(t.RecordCount(), 8990);
    TRecord r;
    t.ReadRecord(8989, r);
    EXPECT_EQ(test::DumpValue(r[0]) + "/" + test::DumpValue(r[5]), "r8999/odd");
    EXPECT_THROW(TDBaseTable(path, {}), EDBEngineError);  // the lock is held on the new file
}

TEST_F(DBaseWrite, PackNeedsExclusiveOpen) {
    const std::string path = Create(DBase3Fields());
    TDBaseTable t(path, {});
    EXPECT_THROW(t.Pack(), EDBEngineError);
    EXPECT_THROW(t.EmptyTable(), EDBEngineError);
}

TEST_F(DBaseWrite, MemoReusesItsBlocksWhenTheNewValueFits) {
    for (int level : {3, 4}) {
        test::TTempDir dir;
        const std::string path = dir.File("m.dbf");
        TCreateTableOptions o;
        o.Level = level;
        CreateDBaseTable(path, DBase3Fields(), {}, o);
        TDBaseTable t(path, {});
        t.InsertRecord(Row("a", 1, 1, 2000, true, "a memo of some length"));
        t.InsertRecord(Row("b", 1, 1, 2000, true, "second"));
        const std::string dbt = dir.File("m.dbt");
        const size_t before = ReadAll(dbt).size();
        t.UpdateRecord(0, Row("a", 1, 1, 2000, true, "shorter"));
        EXPECT_EQ(ReadAll(dbt).size(), before) << "level " << level;
        t.UpdateRecord(0, Row("a", 1, 1, 2000, true, std::string(2000, 'x').c_str()));
        EXPECT_GT(ReadAll(dbt).size(), before);
        TRecord r;
        t.ReadRecord(0, r);
        EXPECT_EQ(r[5].AsBytes(), std::string(2000, 'x'));
        t.ReadRecord(1, r);
        EXPECT_EQ(r[5].AsBytes(), "second");
    }
}

TEST_F(DBaseWrite, DBase7TypesAndAutoIncrement) {
    const std::string path = Create({Field("ID", '+'), Field("AT", '@'), Field("N", 'I'), Field("D", 'O'),
                                     Field("BLOB", 'B')});
    {
        TDBaseTable t(path, {});
        const int64_t at = DaysFromCivil(2021, 3, 4) * kMsecsPerDay + 3723004;
        t.InsertRecord({TValue(), TValue::DateTime(at), TValue::Integer(-7), TValue::Float(-2.5), TValue::Bytes("\x01\x02")});
        t.InsertRecord({TValue(), TValue(), TValue::Integer(2147483647), TValue::Float(0.125), TValue()});
        EXPECT_THROW(t.InsertRecord({TValue(), TValue(), TValue::Integer(2147483648LL), TValue(), TValue()}),
                     EDBEngineError);
    }
    TDBaseTable t(path, {});
    TRecord r;
    t.ReadRecord(0, r);
    EXPECT_EQ(DumpRecord(r), "1 | 2021-03-04 01:02:03.004 | -7 | -2.5 | <2 bytes>");
    t.ReadRecord(1, r);
    EXPECT_EQ(DumpRecord(r), "2 | <null> | 2147483647 | 0.125 | <null>");
}

TEST_F(DBaseWrite, LocksAreSeenByOtherOpens) {
    const std::string path = Create(DBase3Fields());
    {
        TDBaseTable shared1(path, {});
        EXPECT_NO_THROW(TDBaseTable(path, {}));
        try {
            TDBaseTable ex(path, Exclusive());
            FAIL() << "exclusive open beside a shared one";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), kErrFileLocked);
        }
        EXPECT_THROW(DBaseTableFormat().Delete(path), EDBEngineError);
    }
    TDBaseTable ex(path, Exclusive());
    EXPECT_THROW(TDBaseTable(path, {}), EDBEngineError);
}

TEST_F(DBaseWrite, SharedOpensAppendWithoutOverwritingEachOther) {
    const std::string path = Create(DBase3Fields());
    TDBaseTable a(path, {});
    TDBaseTable b(path, {});
    EXPECT_EQ(a.RecordCount(), 0);
    EXPECT_EQ(b.RecordCount(), 0);
    a.InsertRecord(Row("from a", 1, 1, 2000, true, nullptr));
    EXPECT_EQ(b.InsertRecord(Row("from b", 2, 2, 2000, true, nullptr)), 1);
    TDBaseTable c(path, {});
    ASSERT_EQ(c.RecordCount(), 2);
    TRecord r;
    c.ReadRecord(0, r);
    EXPECT_EQ(test::DumpValue(r[0]), "from a");
    c.ReadRecord(1, r);
    EXPECT_EQ(test::DumpValue(r[0]), "from b");
}

TEST_F(DBaseWrite, DeleteAndRenameTakeCompanionsOfAnyCase) {
    const std::string path = Create(DBase3Fields());
    std::filesystem::rename(m_dir.File("t.dbt"), m_dir.File("T.DBT"));
    const TTableFormat format = DBaseTableFormat();
    format.Rename(path, m_dir.File("u.dbf"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("T.DBT")));
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("u.DBT")));
    { TDBaseTable t(m_dir.File("u.dbf"), {}); }
    format.Delete(m_dir.File("U.DBF"));
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(m_dir.File(""))));
    EXPECT_THROW(format.Delete(m_dir.File("u.dbf")), EDBEngineError);
}

TEST_F(DBaseWrite, CreateRefusesWhatItCannotStore) {
    struct Case { std::vector<TFieldDef> Fields; int Level; };
    TFieldDef time;
    time.Name = "T";
    time.DataType = TFieldType::ftTime;
    const Case cases[] = {
        {{Field("C", 'C', 300)}, 0},
        {{Field("N", 'N', 0, 25)}, 0},
        {{Field("N", 'N', 9, 10)}, 0},
        {{Field("ELEVENCHARS", 'C', 5)}, 0},
        {{Field("A", 'C', 5), Field("a", 'C', 5)}, 0},
        {{time}, 0},
        {{Field("I", 'I')}, 3},
        {{}, 0},
    };
    for (const auto& c : cases) {
        TCreateTableOptions o;
        o.Level = c.Level;
        EXPECT_THROW(DBaseHeaderForFields(c.Fields, o), EDBEngineError);
    }
    Create(DBase3Fields());
    EXPECT_THROW(Create(DBase3Fields()), EDBEngineError) << "overwrote an existing table";
}

}  // namespace
}  // namespace korvex
