// Tables the engine creates and writes: every field type with exact nulls, unkeyed appends,
// updates and deletes, the header facts other tools patch, and pxlib reading what we wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "ParadoxTestSupport.h"
#include "engine/DateUtil.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFormat.h"
#include "engine/paradox/ParadoxHeader.h"
#include "foundation/LittleEndian.h"

namespace korvex::test {
namespace {

// Tests address these columns by position (3 Short, 4 Long, 5 Bcd, 6 Date, 7 Time, 10 Serial), and
// FixedRows lists its values in the same order, so a new type belongs at the end, with a value
// added to each row.
std::vector<TFieldDef> AllFixedTypes() {
    return {Field("Alpha", TFieldType::ftString, 12), Field("Number", TFieldType::ftFloat),
            Field("Money", TFieldType::ftCurrency),   Field("Short", TFieldType::ftSmallint),
            Field("Long", TFieldType::ftInteger),     Field("Bcd", TFieldType::ftBCD, 2),
            Field("Date", TFieldType::ftDate),        Field("Time", TFieldType::ftTime),
            Field("Stamp", TFieldType::ftDateTime),   Field("Logical", TFieldType::ftBoolean),
            Field("Serial", TFieldType::ftAutoInc),   Field("Bytes", TFieldType::ftBytes, 4)};
}

// Rows of values: zeros, negatives, extremes and nulls (a zero is never a null).
std::vector<TRecord> FixedRows() {
    // A leap day. The time in the same row, 45296789 ms, is 12:34:56.789, so losing the
    // milliseconds would show.
    const int32_t day = DaysFromCivil(2024, 2, 29);
    return {
        {TValue::Text("Hello"), TValue::Float(3.25), TValue::Float(-12.5), TValue::Integer(7),
         TValue::Integer(-100000), TValue::Decimal("123.45"), TValue::Date(day), TValue::Time(45296789),
         TValue::DateTime(static_cast<int64_t>(day) * kMsecsPerDay + 1000), TValue::Boolean(true),
         TValue::Integer(5), TValue::Bytes(std::string("\x01\x00\xff\x02", 4))},
        {TValue::Text("x"), TValue::Float(0), TValue::Float(0), TValue::Integer(0), TValue::Integer(0),
         TValue::Decimal("0.00"), TValue::Date(1), TValue::Time(0), TValue::DateTime(0),
         TValue::Boolean(false), TValue(), TValue::Bytes(std::string("\0\0\0\x01", 4))},
        {TValue(), TValue(), TValue(), TValue(), TValue(), TValue(), TValue(), TValue(), TValue(),
         TValue(), TValue(), TValue()},
        {TValue::Text("\xe9t\xe9"), TValue::Float(-1e300), TValue::Float(1e-300), TValue::Integer(32767),
         TValue::Integer(-2147483647), TValue::Decimal("-99999999999999999999999999999.99"),
         TValue::Date(-366), TValue::Time(86399999), TValue::DateTime(-5), TValue::Boolean(true),
         TValue::Integer(100), TValue::Bytes("abcd")},
        {TValue::Text("short"), TValue::Float(-0.0), TValue::Float(1), TValue::Integer(-32767),
         TValue::Integer(2147483647), TValue::Decimal("-0.01"), TValue::Date(3652059), TValue(),
         TValue(), TValue(), TValue(), TValue()},
    };
}

// Shared unless asked otherwise; Pack is refused on a shared table, so tests that pack pass true.
std::unique_ptr<TTableDriver> Open(const std::string& path, bool exclusive = false) {
    TOpenOptions options;
    options.Exclusive = exclusive;
    return ParadoxTableFormat().Open(path, options);
}

std::vector<TRecord> ReadAllRecords(TTableDriver& table) {
    std::vector<TRecord> rows(static_cast<size_t>(table.RecordCount()));
    for (size_t i = 0; i < rows.size(); ++i) table.ReadRecord(static_cast<int64_t>(i), rows[i]);
    return rows;
}

// Reads the file from disk beside any open driver, so it sees only what the driver has already
// written out.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rows are written through one driver and read through a second one, so the comparison covers what
// reached the disk and not a cached copy.
TEST(ParadoxWrite, EveryFixedTypeRoundTripsWithExactNulls) {
    TScratchDir dir;
    const std::string path = dir.Path("types.db");
    ParadoxTableFormat().Create(path, AllFixedTypes(), {}, {});
    auto expected = FixedRows();
    {
        auto table = Open(path);
        EXPECT_EQ(table->CursorProps().TableLevel, 5);
        for (const auto& row : expected) table->InsertRecord(row);
    }
    // Autoincrement fills the null serials: 6 after 5, 101 after 100.
    expected[1][10] = TValue::Integer(6);
    // The all-null row still gets a serial; its other eleven fields must come back null.
    expected[2][10] = TValue::Integer(7);
    // Row 3 stores an explicit 100, which moves the counter on, so the null after it becomes 101
    // and not 8.
    expected[4][10] = TValue::Integer(101);
    expected[4][5] = TValue::Decimal("-0.01");
    auto table = Open(path);
    const auto rows = ReadAllRecords(*table);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t f = 0; f < rows[r].size(); ++f) EXPECT_EQ(rows[r][f], expected[r][f]) << r << "," << f;
    const std::string head = FileBytes(path);
    // The header keeps the last serial handed out, not the next one.
    EXPECT_EQ(static_cast<int32_t>(GetLE32(head, pxh::kAutoInc)), 101);
    // The field-type array of a level 5 table at 0x78: Long is code 4, AutoInc 0x16, size 4.
    EXPECT_EQ(head[0x78 + 2 * 4], 4);
    EXPECT_EQ(head[0x78 + 2 * 4 + 1], 4);
    // Each field takes two bytes, type then size, so Serial, field 10, starts at 0x78 + 20 = 0x8C.
    EXPECT_EQ(head[0x78 + 2 * 10], 0x16);
    EXPECT_EQ(head[0x78 + 2 * 10 + 1], 4);
}

TEST(ParadoxWrite, PxlibReadsWhatWeWrite) {
    if (!HavePxDump()) GTEST_SKIP() << "pxlib is not installed";
    TScratchDir dir;
    const std::string path = dir.Path("types.db");
    ParadoxTableFormat().Create(path, AllFixedTypes(), {}, {});
    {
        auto table = Open(path);
        for (const auto& row : FixedRows()) table->InsertRecord(row);
        // Unkeyed tables accept the repeated serial 5 that these copies of row 0 carry. Long runs
        // from -150000 to 149000, so both signs and zero are read back.
        for (int i = 0; i < 300; ++i) {
            TRecord row = FixedRows()[0];
            row[0] = TValue::Text("row " + std::to_string(i));
            row[4] = TValue::Integer(i * 1000 - 150000);
            table->InsertRecord(row);
        }
        // Removes the all-null row, so later records move down one: position 10, updated next, is
        // then the record "row 6", first inserted at position 11.
        table->DeleteRecord(2);
        TRecord row = FixedRows()[3];
        table->UpdateRecord(10, row);
    }
    const std::string expected = PxDump(path);
    // The driver has gone out of scope by now, so both dumps read the finished file.
    EXPECT_EQ(EngineDump(path), MaskColumn(expected, -1));
    // Two equal dumps could still share a wrong declaration, so the type and size pxlib sees for
    // Stamp are checked on their own.
    EXPECT_NE(expected.find("F Stamp 21 8"), std::string::npos) << expected.substr(0, 400);
}

// No level is asked for, and these four types need nothing above level 3, whereas the types of
// AllFixedTypes bring the table to level 5. The field array then starts at 0x58 instead of 0x78.
TEST(ParadoxWrite, LevelThreeTableKeepsItsFieldsAt0x58) {
    TScratchDir dir;
    const std::string path = dir.Path("old.db");
    ParadoxTableFormat().Create(path, {Field("Name", TFieldType::ftString, 20), Field("Qty", TFieldType::ftSmallint),
                                       Field("Price", TFieldType::ftCurrency), Field("When", TFieldType::ftDate)},
                                {}, {});
    {
        auto table = Open(path);
        EXPECT_EQ(table->CursorProps().TableLevel, 3);
        table->InsertRecord({TValue::Text("bolt"), TValue::Integer(3), TValue::Float(0.5), TValue::Date(738000)});
    }
    const std::string head = FileBytes(path);
    EXPECT_EQ(head[0x58], 1);
    EXPECT_EQ(head[0x59], 20);
    EXPECT_EQ(head[0x5A], 3);
    if (HavePxDump()) {
        // The dump prints text as hex: 626f6c74 is "bolt". Without pxlib only the header bytes
        // above are checked.
        EXPECT_NE(PxDump(path).find("626f6c74|3|0.5|738000"), std::string::npos) << PxDump(path);
    }
}

// One bad value and the index of the AllFixedTypes column it is put into; Name only labels a
// failure.
struct TRefusal {
    const char* Name;
    size_t Field;
    TValue Value;
};

// Each limit is missed narrowly where it can be: 13 characters for an Alpha of 12, 32768 for a
// Short, 86400000 ms for a day that ends at 86399999. The most negative Short and Long are refused
// because those patterns stand for null.
TEST(ParadoxWrite, ValuesThatDoNotFitAreRefusedAndNothingChanges) {
    const TRefusal refusals[] = {
        {"AlphaTooLong", 0, TValue::Text("thirteen char")},
        {"ShortTooBig", 3, TValue::Integer(32768)},
        {"ShortMostNegativeIsNull", 3, TValue::Integer(-32768)},
        {"LongMostNegativeIsNull", 4, TValue::Integer(-2147483647LL - 1)},
        {"BcdTooManyDigits", 5, TValue::Decimal("1234567890123456789012345678901")},
        {"BcdNotANumber", 5, TValue::Decimal("12a")},
        {"TimePastMidnight", 7, TValue::Time(86400000)},
        {"WrongKind", 6, TValue::Text("2024-01-01")},
    };
    TScratchDir dir;
    const std::string path = dir.Path("refuse.db");
    ParadoxTableFormat().Create(path, AllFixedTypes(), {}, {});
    auto table = Open(path);
    table->InsertRecord(FixedRows()[0]);
    const std::string before = FileBytes(path);
    for (const auto& r : refusals) {
        // The other values of this row are valid, so only the replaced one can cause the refusal.
        // Its Serial is null, so a refused insert must not use up a number either: the counter
        // lies in the header bytes compared below.
        TRecord row = FixedRows()[1];
        row[r.Field] = r.Value;
        EXPECT_THROW(table->InsertRecord(row), EDBEngineError) << r.Name;
        EXPECT_THROW(table->UpdateRecord(0, row), EDBEngineError) << r.Name;
    }
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(table->RecordCount(), 1);
}

// Halves round away from zero (1.005 gives 1.01), a carry may add a digit (9.999 gives 10.00), and
// a negative that rounds to nothing loses its sign (-0.001 gives 0.00). Integers and floats are
// padded to two decimals.
TEST(ParadoxWrite, BcdRoundsToItsDecimals) {
    TScratchDir dir;
    const std::string path = dir.Path("bcd.db");
    ParadoxTableFormat().Create(path, {Field("Amount", TFieldType::ftBCD, 2)}, {}, {});
    auto table = Open(path);
    const std::pair<TValue, const char*> cases[] = {
        {TValue::Decimal("1.005"), "1.01"}, {TValue::Decimal("-1.994"), "-1.99"}, {TValue::Decimal("9.999"), "10.00"},
        {TValue::Integer(42), "42.00"},     {TValue::Float(2.5), "2.50"},         {TValue::Decimal("-0.001"), "0.00"},
    };
    TRecord r;
    for (const auto& [in, out] : cases) {
        const int64_t pos = table->InsertRecord({in});
        table->ReadRecord(pos, r);
        EXPECT_EQ(r[0], TValue::Decimal(out)) << out;
    }
}

TEST(ParadoxWrite, UnkeyedDeletesKeepBookmarksOfOtherRecords) {
    TScratchDir dir;
    const std::string path = dir.Path("marks.db");
    ParadoxTableFormat().Create(path, {Field("N", TFieldType::ftInteger)}, {}, {});
    auto table = Open(path);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(table->InsertRecord({TValue::Integer(i)}), i);
    const std::string mark100 = table->Bookmark(100);
    const std::string mark400 = table->Bookmark(400);
    const std::string mark50 = table->Bookmark(50);
    table->DeleteRecord(50);
    // Positions have already shifted, so this removes the value 201. One deletion lies before
    // record 100 and two before record 400, hence 99 and 398; the bookmark of the deleted record
    // finds nothing.
    table->DeleteRecord(200);
    EXPECT_EQ(table->PositionOf(mark100), 99);
    EXPECT_EQ(table->PositionOf(mark400), 398);
    EXPECT_EQ(table->PositionOf(mark50), std::nullopt);
    TRecord r;
    table->ReadRecord(398, r);
    EXPECT_EQ(r[0], TValue::Integer(400));
}

TEST(ParadoxWrite, DeletingEveryRecordAndAppendingAgainReusesBlocks) {
    TScratchDir dir;
    const std::string path = dir.Path("churn.db");
    ParadoxTableFormat().Create(path, {Field("N", TFieldType::ftInteger), Field("Pad", TFieldType::ftString, 200)}, {}, {});
    auto table = Open(path);
    // Deleting from the middle empties blocks in mixed order, so reuse cannot depend on the last
    // block being freed first.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i) table->InsertRecord({TValue::Integer(i), TValue::Text("p")});
        while (table->RecordCount() > 0) table->DeleteRecord(table->RecordCount() / 2);
    }
    table->InsertRecord({TValue::Integer(1), TValue::Text("last")});
    table.reset();
    auto again = Open(path);
    EXPECT_EQ(again->RecordCount(), 1);
    // A record is 204 bytes, ten to a 2048-byte block, so a round needs about ten blocks. The
    // limit is a 2048-byte header and twelve blocks; three rounds without reuse would take about
    // thirty.
    EXPECT_LT(FileBytes(path).size(), 2048u + 12u * 2048u);
}

// An exclusive open of a table with records appends to its last block in the cache before
// it knows the chain; reading and appending on must count those records, and Flush and
// close write them all.
TEST(ParadoxWrite, ExclusiveAppendsToAnExistingTableReadBackBeforeAndAfterClose) {
    TScratchDir dir;
    const std::string path = dir.Path("more.db");
    ParadoxTableFormat().Create(path, {Field("N", TFieldType::ftInteger), Field("Pad", TFieldType::ftString, 60)}, {}, {});
    {
        auto table = Open(path);
        for (int i = 0; i < 70; ++i) table->InsertRecord({TValue::Integer(i), TValue::Text("p")});
    }
    {
        auto table = Open(path, true);
        TRecord r;
        for (int i = 70; i < 400; ++i) {
            // The returned position must count the 70 records already there, so the first append
            // gives 70.
            EXPECT_EQ(table->InsertRecord({TValue::Integer(i), TValue::Text("p")}), i);
            table->ReadRecord(i, r);
            ASSERT_EQ(r[0], TValue::Integer(i));
        }
        // pxlib opens the file itself while the driver is still open, so it finds 400 records only
        // if Flush wrote both blocks and header.
        table->Flush();
        if (HavePxDump()) {
            const std::string dump = PxDump(path);
            EXPECT_EQ(dump.substr(0, dump.find('\n')), "R 400");
        }
        // These come after the last Flush, so closing the table has to write them.
        for (int i = 400; i < 450; ++i) table->InsertRecord({TValue::Integer(i), TValue::Text("p")});
    }
    auto table = Open(path);
    const auto rows = ReadAllRecords(*table);
    ASSERT_EQ(rows.size(), 450u);
    for (int i = 0; i < 450; ++i) EXPECT_EQ(rows[static_cast<size_t>(i)][0], TValue::Integer(i));
}

TEST(ParadoxWrite, EmptyTableAndPack) {
    TScratchDir dir;
    const std::string path = dir.Path("pack.db");
    ParadoxTableFormat().Create(path, {Field("N", TFieldType::ftInteger)}, {}, {});
    {
        auto shared = Open(path);
        for (int i = 0; i < 2000; ++i) shared->InsertRecord({TValue::Integer(i)});
        EXPECT_THROW(shared->Pack(), EDBEngineError);
        // Each deletion shifts the rest down, so position i holds the value 2i: first 0, then 2,
        // then 4. The even values go and the odd ones stay, which gives the 2 * i + 1 expected
        // after Pack.
        for (int i = 0; i < 1000; ++i) shared->DeleteRecord(i);
    }
    auto table = Open(path, true);
    const size_t before = FileBytes(path).size();
    table->Pack();
    // The deletions left gaps throughout the file, and Pack must close them without changing the
    // record order.
    EXPECT_LT(FileBytes(path).size(), before);
    auto rows = ReadAllRecords(*table);
    ASSERT_EQ(rows.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(rows[static_cast<size_t>(i)][0], TValue::Integer(2 * i + 1));
    table->EmptyTable();
    EXPECT_EQ(table->RecordCount(), 0);
    // An emptied table must still take records, and this one must survive the close.
    table->InsertRecord({TValue::Integer(9)});
    table.reset();
    EXPECT_EQ(Open(path)->RecordCount(), 1);
}

}  // namespace
}  // namespace korvex::test
