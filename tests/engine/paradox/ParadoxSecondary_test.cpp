// Secondary indexes: the ones other programs wrote order the records as their files say,
// indexes we add are kept right by every write (the integrity check compares them with the
// data), and deleting an index removes its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "ParadoxTestSupport.h"
#include "foundation/FileFaults.h"
#include "engine/EngineError.h"
#include "engine/Field.h"
#include "engine/Table.h"
#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxFormat.h"
#include "engine/paradox/ParadoxHeader.h"
#include "engine/paradox/ParadoxSecondaryIndex.h"

namespace korvex::test {
namespace {

std::unique_ptr<TTableDriver> Open(const std::string& path, bool exclusive = false) {
    TOpenOptions options;
    options.Exclusive = exclusive;
    return ParadoxTableFormat().Open(path, options);
}

std::vector<TValue> Column(TTableDriver& table, size_t field) {
    std::vector<TValue> values;
    TRecord r;
    for (int64_t pos = 0; pos < table.RecordCount(); ++pos) {
        table.ReadRecord(pos, r);
        values.push_back(r[field]);
    }
    return values;
}

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Report(const std::string& path) {
    std::string all;
    for (const auto& line : ParadoxTableFormat().Check(path, TOpenOptions{})) all += line + "\n";
    return all;
}

TEST(ParadoxSecondaryFixtures, IndexesAreReported) {
    const struct {
        const char* Fixture;
        const char* Name;
        const char* Fields;
        bool Maintained;
    } cases[] = {
        {"paradoxdriver/AREACODES.DB", "ste", "State", true},
        {"pxlib/TypSammlung.DB", "Numerisch", "Numerisch", false},
        {"paradoxdriver/case.db", "C", "C", false},
    };
    for (const auto& c : cases) {
        TScratchDir dir;
        auto table = Open(CopyFixture(c.Fixture, dir));
        const auto defs = table->IndexDefs();
        ASSERT_FALSE(defs.empty()) << c.Fixture;
        EXPECT_EQ(defs.back().Name, c.Name);
        EXPECT_EQ(defs.back().Fields, c.Fields);
        EXPECT_EQ(defs.back().Options.Contains(TIndexOption::ixNonMaintained), !c.Maintained) << c.Fixture;
    }
}

TEST(ParadoxSecondaryFixtures, AreaCodesOrderByState) {
    TScratchDir dir;
    auto table = Open(CopyFixture("paradoxdriver/AREACODES.DB", dir));
    table->SetOrder("STE");
    EXPECT_EQ(table->Order(), "ste");
    const auto states = Column(*table, 1);
    ASSERT_EQ(states.size(), 370u);
    for (size_t i = 1; i < states.size(); ++i)
        EXPECT_LE(Upper(states[i - 1].AsBytes()), Upper(states[i].AsBytes())) << i;
    // Every record once: the primary keys in index order are a permutation of the table's.
    auto keys = Column(*table, 0);
    table->SetOrder("");
    auto natural = Column(*table, 0);
    EXPECT_NE(keys, natural);
    auto text = [](std::vector<TValue> v) {
        std::vector<std::string> s;
        for (auto& x : v) s.push_back(x.AsBytes());
        std::sort(s.begin(), s.end());
        return s;
    };
    EXPECT_EQ(text(keys), text(natural));
}

TEST(ParadoxSecondaryFixtures, TypSammlungOrdersByNumber) {
    TScratchDir dir;
    auto table = Open(CopyFixture("pxlib/TypSammlung.DB", dir));
    table->SetOrder("Numerisch");
    const auto numbers = Column(*table, 1);
    ASSERT_EQ(numbers.size(), 5u);
    for (size_t i = 1; i < numbers.size(); ++i) {
        if (numbers[i - 1].IsNull()) continue;
        ASSERT_FALSE(numbers[i].IsNull()) << "nulls come first";
        EXPECT_LE(numbers[i - 1].AsFloat(), numbers[i].AsFloat()) << i;
    }
}

TEST(ParadoxSecondaryFixtures, UnknownIndexIsRefused) {
    TScratchDir dir;
    auto table = Open(CopyFixture("paradoxdriver/AREACODES.DB", dir));
    EXPECT_THROW(table->SetOrder("nothing"), EDBEngineError);
    EXPECT_EQ(table->Order(), "");
}

TEST(ParadoxSecondaryFixtures, StaleAlphaIndexInAnotherSortOrderIsSortedHere) {
    TScratchDir dir;
    auto table = Open(CopyFixture("paradoxdriver/case.db", dir));
    EXPECT_FALSE(table->CursorProps().ReadOnly) << table->CursorProps().ReadOnlyReason;
    table->SetOrder("C");  // the stale file (no entries) is sorted here instead
    EXPECT_EQ(table->RecordCount(), 1);
}

// A keyed table (ID key, Name, Amount) with a composite index on Name and a single-field one
// on Amount.
// Creates the table (ID key when keyed, Name, Amount, the given more fields) in 1 KB blocks
// with the indexes "ByName" (Name;Amount) and "Amount".
std::string CreateIndexed(const std::string& path, bool keyed, const std::vector<TFieldDef>& more) {
    TIndexDef primary;
    primary.Fields = "ID";
    primary.Options = {TIndexOption::ixPrimary, TIndexOption::ixUnique};
    TCreateTableOptions options;
    options.BlockSize = 1024;
    std::vector<TFieldDef> fields = {Field("ID", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 20),
                                     Field("Amount", TFieldType::ftFloat)};
    fields.insert(fields.end(), more.begin(), more.end());
    ParadoxTableFormat().Create(path, fields, keyed ? std::vector<TIndexDef>{primary} : std::vector<TIndexDef>{}, options);
    auto table = Open(path, true);
    TIndexDef byName;
    byName.Name = "ByName";
    byName.Fields = "Name;Amount";
    table->AddIndex(byName);
    TIndexDef byAmount;
    byAmount.Fields = "Amount";
    table->AddIndex(byAmount);
    return path;
}

// The same with a memo field Note, in people.db (keyed) or heap.db.
std::string CreateIndexed(const TScratchDir& dir, bool keyed) {
    return CreateIndexed(dir.Path(keyed ? "people.db" : "heap.db"), keyed, {Field("Note", TFieldType::ftMemo, 11)});
}

TRecord Person(int id, const std::string& name, double amount, const std::string& note = "") {
    return {TValue::Integer(id), TValue::Text(name), TValue::Float(amount), note.empty() ? TValue() : TValue::Text(note)};
}

// Nulls first, then by value (text as bytes).
bool Less(const TValue& a, const TValue& b) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() && !b.IsNull();
    if (a.Kind() == TValueKind::Float) return a.AsFloat() < b.AsFloat();
    return a.AsBytes() < b.AsBytes();
}

void ExpectSortedBy(TTableDriver& table, const std::string& index, size_t field) {
    table.SetOrder(index);
    const auto values = Column(table, field);
    for (size_t i = 1; i < values.size(); ++i)
        ASSERT_FALSE(Less(values[i], values[i - 1])) << index << " at " << i;
    table.SetOrder("");
}

// The order kept through the posts is the order read afresh.
void ExpectOrderKept(TTableDriver& table) {
    const std::string order = table.Order();
    const auto kept = Column(table, 0);
    table.SetOrder("");
    table.SetOrder(order);
    EXPECT_EQ(Column(table, 0), kept) << order;
}

TEST(ParadoxSecondaryWrites, EveryKindOfWriteKeepsTheIndexesAndTheTableSound) {
    for (bool keyed : {true, false}) {
        TScratchDir dir;
        const std::string path = CreateIndexed(dir, keyed);
        EXPECT_EQ(Report(path), "") << "after AddIndex";
        std::mt19937 rng(7);
        const std::string longNote(3000, 'n');
        {
            auto table = Open(path);
            EXPECT_FALSE(table->CursorProps().ReadOnly) << table->CursorProps().ReadOnlyReason;
            for (int i = 0; i < 300; ++i)
                table->InsertRecord(Person(static_cast<int>(rng() % 100000), "name" + std::to_string(rng() % 50),
                                           static_cast<double>(rng() % 1000), i % 7 == 0 ? longNote : ""));
        }
        EXPECT_EQ(Report(path), "") << "after appends";
        {
            auto table = Open(path);
            table->SetOrder("ByName");
            TRecord r;
            for (int64_t pos = 0; pos < 40; ++pos) {
                table->ReadRecord(pos * 3, r);
                r[1] = TValue::Text("edited" + std::to_string(pos));
                r[3] = TValue::Text(pos % 2 ? longNote + "x" : "short");  // blob replaced
                if (pos % 5 == 0) r[0] = TValue::Integer(200000 + static_cast<int>(pos));  // key moves
                table->UpdateRecord(pos * 3, r);
            }
            ExpectOrderKept(*table);
        }
        EXPECT_EQ(Report(path), "") << "after edits";
        {
            auto table = Open(path);
            table->SetOrder("Amount");
            for (int i = 0; i < 50; ++i) table->DeleteRecord(static_cast<int64_t>(rng() % static_cast<uint32_t>(table->RecordCount())));
            ExpectOrderKept(*table);
        }
        EXPECT_EQ(Report(path), "") << "after deletes";
        {
            auto table = Open(path, true);
            table->Pack();
            EXPECT_EQ(table->RecordCount(), 250);
            ExpectSortedBy(*table, "ByName", 1);
            ExpectSortedBy(*table, "Amount", 2);
        }
        EXPECT_EQ(Report(path), "") << "after pack";
    }
}

// The rows of a pxdump text split into columns, the field lines left out.
std::vector<std::vector<std::string>> DumpRows(const std::string& dump) {
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    while (start < dump.size()) {
        size_t end = dump.find('\n', start);
        if (end == std::string::npos) end = dump.size();
        const std::string line = dump.substr(start, end - start);
        start = end + 1;
        if (line.rfind("F ", 0) == 0 || line.rfind("R ", 0) == 0 || line.empty()) continue;
        std::vector<std::string> cols;
        for (size_t from = 0;;) {
            const size_t bar = line.find('|', from);
            cols.push_back(line.substr(from, bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        rows.push_back(cols);
    }
    return rows;
}

// pxlib reads the index files we write, and their entries are the table's records (as pxlib
// reads them from the table) in index order: Alpha by bytes, numbers by value, nulls first.
TEST(ParadoxSecondaryWrites, PxlibReadsOurIndexFilesInIndexOrder) {
    if (!HavePxDump()) GTEST_SKIP() << "pxlib is not installed";
    TScratchDir dir;
    const std::string path = CreateIndexed(dir.Path("fid.db"), true, {});  // no memo: pxlib 0.6.8 cannot read .mb
    {
        auto table = Open(path, true);
        std::mt19937 rng(11);
        for (int i = 0; i < 200; ++i) {
            const uint32_t n = rng() % 40;
            table->InsertRecord({TValue::Integer(static_cast<int>(rng() % 100000) - 50000),
                                 n < 3 ? TValue() : TValue::Text(std::string(1, static_cast<char>('A' + n % 30)) + "x" + std::to_string(n)),
                                 n == 5 ? TValue() : TValue::Float(static_cast<double>(static_cast<int>(rng() % 200) - 100) / 4)});
        }
        for (int i = 0; i < 30; ++i) table->DeleteRecord(static_cast<int64_t>(rng() % 150));
    }
    auto rows = DumpRows(PxDump(path));  // ID|Name|Amount
    ASSERT_EQ(rows.size(), 170u);
    auto number = [](const std::string& s) { return s == "NULL" ? -1e300 : std::stod(s); };
    const struct {
        const char* File;
        std::vector<size_t> Columns;  // table columns in index-entry order
    } cases[] = {{"fid.xg0", {1, 2, 0}}, {"fid.x03", {2, 0}}};
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> expected;
        for (const auto& r : rows) {
            std::vector<std::string> e;
            for (size_t col : c.Columns) e.push_back(r[col]);
            expected.push_back(e);
        }
        std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
            for (size_t i = 0; i < a.size(); ++i) {
                const size_t col = c.Columns[i];
                if (a[i] == b[i]) continue;
                if (col == 1) return a[i] == "NULL" || (b[i] != "NULL" && a[i] < b[i]);
                return number(a[i]) < number(b[i]);
            }
            return false;
        });
        auto entries = DumpRows(PxDump(dir.Path(c.File)));
        for (auto& e : entries) e.pop_back();  // the hint
        EXPECT_EQ(entries, expected) << c.File;
    }
}

// An exclusive open keeps the index changes in memory until it closes: thousands of posts
// grow the index files to Y files of more than one level and shrink them again, the order
// read while changes wait is the order the records have, and what is written at the close
// is sound.
TEST(ParadoxSecondaryWrites, ManyPostsInOneExclusiveOpenLeaveSoundIndexes) {
    TScratchDir dir;
    const std::string path = CreateIndexed(dir.Path("many.db"), true, {});
    std::mt19937 rng(3);
    {
        auto table = Open(path, true);
        for (int i = 0; i < 3000; ++i)
            table->InsertRecord({TValue::Integer((i * 7919) % 100003), TValue::Text("n" + std::to_string(rng() % 400)),
                                 TValue::Float(static_cast<double>(rng() % 100))});
        ExpectSortedBy(*table, "ByName", 1);
    }
    {
        auto table = Open(path, true);
        // A chain of some hundred blocks in no file order, walked whole from the heads read in
        // bulk when the order is set.
        ExpectSortedBy(*table, "Amount", 2);
        std::vector<int64_t> ids;
        for (const auto& v : Column(*table, 0)) ids.push_back(v.AsInteger());
        EXPECT_EQ(ids.size(), 3000u);
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
        table->SetOrder("Amount");
        TRecord r;
        for (int i = 0; i < 300; ++i) {
            const int64_t pos = static_cast<int64_t>(rng() % static_cast<uint32_t>(table->RecordCount()));
            table->ReadRecord(pos, r);
            r[0] = TValue::Integer(2000000 + i);  // the key moves
            r[2] = TValue::Float(static_cast<double>(rng() % 100));
            table->UpdateRecord(pos, r);
        }
        for (int i = 0; i < 2500; ++i) table->DeleteRecord(static_cast<int64_t>(rng() % static_cast<uint32_t>(table->RecordCount())));
        ExpectOrderKept(*table);
        EXPECT_EQ(table->RecordCount(), 500);
    }
    EXPECT_EQ(Report(path), "");
}

// An exclusive open keeps the index entries of inserts waiting and puts them into the X files
// in order when anything needs the files: reads in an index order, seeks in it, updates and
// deletes (whose entries come out of the blocks), flushes. Whatever comes between, every
// read sees the records as they are and the files written at the end are sound.
TEST(ParadoxSecondaryWrites, WaitingInsertEntriesMeetReadsSeeksChangesAndFlushes) {
    TScratchDir dir;
    const std::string path = CreateIndexed(dir.Path("mix.db"), true, {});
    {
        TIndexDef down;
        down.Name = "Down";
        down.Fields = "Amount;Name";
        down.Options = {TIndexOption::ixDescending};
        Open(path, true)->AddIndex(down);
    }
    auto expectDescending = [](TTableDriver& table) {
        table.SetOrder("Down");
        const auto amounts = Column(table, 2);
        for (size_t i = 1; i < amounts.size(); ++i) ASSERT_GE(amounts[i - 1].AsFloat(), amounts[i].AsFloat()) << i;
        table.SetOrder("");
    };
    std::mt19937 rng(5);
    std::set<int> ids;
    {
        auto table = Open(path, true);
        TRecord r;
        for (int i = 0; i < 1200; ++i) {
            int id = static_cast<int>(rng() % 100000);
            while (ids.count(id)) id = static_cast<int>(rng() % 100000);
            ids.insert(id);
            table->InsertRecord({TValue::Integer(id), TValue::Text("n" + std::to_string(rng() % 300)), TValue::Float(rng() % 50)});
            const int64_t count = table->RecordCount();
            ASSERT_EQ(count, static_cast<int64_t>(ids.size()));
            const int64_t pos = static_cast<int64_t>(rng() % static_cast<uint32_t>(count));
            switch (i % 97) {
                case 10:
                    ExpectSortedBy(*table, "ByName", 1);
                    expectDescending(*table);
                    break;
                case 20: {
                    table->SetOrder("ByName");
                    const auto at = table->SeekKey({TValue::Text("n150")});
                    ASSERT_TRUE(at.has_value());
                    if (*at < count) {
                        table->ReadRecord(*at, r);
                        EXPECT_GE(r[1].AsBytes(), "n150");
                    }
                    table->SetOrder("");
                    break;
                }
                case 30:  // a changed index field: the old entry leaves the blocks
                    table->ReadRecord(pos, r);
                    r[1] = TValue::Text("changed" + std::to_string(i));
                    table->UpdateRecord(pos, r);
                    break;
                case 40:  // a changed key
                    table->ReadRecord(pos, r);
                    ids.erase(static_cast<int>(r[0].AsInteger()));
                    r[0] = TValue::Integer(200000 + i);
                    ids.insert(200000 + i);
                    table->UpdateRecord(pos, r);
                    break;
                case 50:
                    table->ReadRecord(pos, r);
                    ids.erase(static_cast<int>(r[0].AsInteger()));
                    table->DeleteRecord(pos);
                    break;
                case 60: table->Flush(); break;
                default: break;
            }
        }
        std::vector<int64_t> read;
        for (const auto& v : Column(*table, 0)) read.push_back(v.AsInteger());
        EXPECT_EQ(read, std::vector<int64_t>(ids.begin(), ids.end()));
        ExpectSortedBy(*table, "Amount", 2);
    }
    EXPECT_EQ(Report(path), "");
    auto table = Open(path);
    ExpectSortedBy(*table, "ByName", 1);
    expectDescending(*table);
    EXPECT_EQ(table->RecordCount(), static_cast<int64_t>(ids.size()));
}

// Waiting entries are sorted by 16-byte prefixes first: wherever two prefixes differ, they must
// order the entries as the index does, ascending and descending.
TEST(ParadoxSecondaryWrites, EntryPrefixesAgreeWithTheEntryOrder) {
    TScratchDir dir;
    const std::string path = CreateIndexed(dir.Path("p.db"), true, {});
    const TPxHeader table = ReadPxHeader(TPxFile(path, TPxFile::TMode::ReadOnly));
    for (bool descending : {false, true}) {
        TPxNewIndex spec;
        spec.Name = "P";
        spec.Fields = {2, 1};  // Amount (8 bytes), then Name (20): the prefix ends inside Name
        spec.Descending = descending;
        const TPxEntryOrder order(NewPxSecondaryIndex(path, table, spec));
        std::mt19937 rng(9);
        std::vector<std::string> entries(200, std::string(order.Identity + 2, '\0'));
        for (auto& e : entries)
            for (auto& c : e) c = static_cast<char>(rng() % 2 ? 0x41 : 0xC3);  // few values: long shared runs
        for (const auto& a : entries) {
            for (const auto& b : entries) {
                uint64_t pa[2], pb[2];
                order.Prefix(reinterpret_cast<const uint8_t*>(a.data()), pa);
                order.Prefix(reinterpret_cast<const uint8_t*>(b.data()), pb);
                if (pa[0] == pb[0] && pa[1] == pb[1]) continue;
                const bool byPrefix = pa[0] != pb[0] ? pa[0] < pb[0] : pa[1] < pb[1];
                ASSERT_EQ(byPrefix, order(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data())))
                    << descending;
            }
        }
    }
}

// Entries still waiting when the flush cannot write, in every place the writes can stop: the
// error says the records are stored, and the close writes the indexes right.
TEST(ParadoxSecondaryWrites, WaitingEntriesThatCannotBeWrittenAreMadeGoodOnClose) {
    bool finished = false;
    int storedReports = 0;
    for (int64_t n = 0; !finished; ++n) {
        TScratchDir dir;
        const std::string path = CreateIndexed(dir.Path("t.db"), true, {});
        std::string error;
        {
            auto table = Open(path, true);
            for (int i = 0; i < 150; ++i)
                table->InsertRecord({TValue::Integer((i * 37) % 151), TValue::Text("n" + std::to_string(i % 11)), TValue::Float(i)});
            TFileFaults::Plan(WritesFailAfter(n));
            try {
                table->Flush();
                finished = true;
            } catch (const EDBEngineError& e) {
                error = e.what();
            }
            TFileFaults::Clear();
        }
        SCOPED_TRACE("writes allowed: " + std::to_string(n) + ", " + error);
        storedReports += error.find("stored") != std::string::npos ? 1 : 0;
        EXPECT_EQ(Open(path)->RecordCount(), 150);
        EXPECT_EQ(Report(path), "");
    }
    EXPECT_GT(storedReports, 0);
}

// A post whose index files cannot all be written, in every place the writes can stop: when
// the error comes after the record was written, it says the record is stored (and it is);
// once writes work again, closing the table writes what was missing, so the indexes agree
// with the records.
TEST(ParadoxSecondaryWrites, AFailedIndexWriteSaysTheRecordIsStoredAndIsMadeGoodOnClose) {
    for (bool keyed : {true, false}) {
        int storedReports = 0;
        bool finished = false;
        for (int64_t n = 0; !finished; ++n) {
            TScratchDir dir;
            const std::string path = CreateIndexed(dir.Path("t.db"), keyed, {});
            {
                auto table = Open(path);
                for (int i = 0; i < 20; ++i) table->InsertRecord({TValue::Integer(i), TValue::Text("n" + std::to_string(i % 7)), TValue::Float(i)});
            }
            std::string error;
            {
                auto table = Open(path);  // shared: the post is written before it returns
                TFileFaults::Plan(WritesFailAfter(n));
                try {
                    table->InsertRecord({TValue::Integer(100), TValue::Text("new"), TValue::Float(0.5)});
                    finished = true;
                } catch (const EDBEngineError& e) {
                    error = e.what();
                }
                TFileFaults::Clear();
            }
            SCOPED_TRACE((keyed ? "keyed, writes allowed: " : "unkeyed, writes allowed: ") + std::to_string(n) + ", " + error);
            const bool storedReported = error.find("stored") != std::string::npos;
            storedReports += storedReported ? 1 : 0;
            if (finished || storedReported) {
                EXPECT_EQ(Open(path)->RecordCount(), 21);
            }
            EXPECT_EQ(Report(path), "");
        }
        EXPECT_GT(storedReports, 0) << keyed;
    }
}

TEST(ParadoxSecondaryWrites, PositionsFollowTheChosenOrder) {
    TScratchDir dir;
    const std::string path = CreateIndexed(dir, true);
    auto table = Open(path);
    table->SetOrder("ByName");
    EXPECT_EQ(table->InsertRecord(Person(1, "m", 1)), 0);
    EXPECT_EQ(table->InsertRecord(Person(2, "z", 1)), 1);
    EXPECT_EQ(table->InsertRecord(Person(3, "a", 1)), 0);
    const std::string bookmark = table->Bookmark(2);  // "z"
    EXPECT_EQ(table->UpdateRecord(2, Person(2, "b", 1)), 1);
    EXPECT_EQ(table->PositionOf(bookmark), 1);
    EXPECT_EQ(table->SeekKey({TValue::Text("m")}), 2);
    table->DeleteRecord(0);
    EXPECT_EQ(Column(*table, 1), (std::vector<TValue>{TValue::Text("b"), TValue::Text("m")}));
}

TEST(ParadoxSecondaryWrites, TwoWritersKeepTheIndexesRight) {
    TScratchDir dir;
    const std::string path = CreateIndexed(dir, true);
    {
        auto a = Open(path);
        auto b = Open(path);
        for (int i = 0; i < 20; ++i) {
            a->InsertRecord(Person(i, "a" + std::to_string(i % 7), i));
            b->InsertRecord(Person(100 + i, "b" + std::to_string(i % 5), -i));
            if (i % 4 == 3) b->DeleteRecord(0);
        }
        a->SetOrder("ByName");
        EXPECT_EQ(a->RecordCount(), 35);
    }
    EXPECT_EQ(Report(path), "");
}

TEST(ParadoxSecondaryWrites, DeleteIndexRemovesItsFiles) {
    TScratchDir dir;
    const std::string path = CreateIndexed(dir, true);
    {
        auto table = Open(path, true);
        table->SetOrder("ByName");
        table->DeleteIndex("byname");
        EXPECT_EQ(table->Order(), "");
        EXPECT_FALSE(std::filesystem::exists(dir.Path("people.xg0")));
        EXPECT_FALSE(std::filesystem::exists(dir.Path("people.yg0")));
        EXPECT_TRUE(std::filesystem::exists(dir.Path("people.x03")));
        EXPECT_EQ(table->IndexDefs().size(), 2u);
        EXPECT_THROW(table->DeleteIndex("ByName"), EDBEngineError);
    }
    EXPECT_EQ(Report(path), "");
}

TEST(ParadoxSecondaryWrites, AddIndexRefusals) {
    TScratchDir dir;
    const std::string path = CreateIndexed(dir, true);
    const struct {
        const char* Name;
        const char* Fields;
        TIndexOptions Options;
        bool Exclusive;
    } cases[] = {
        {"ByName", "ID", {}, true},                                  // name taken
        {"", "Amount", {}, true},                                    // field already indexed
        {"X", "Nothing", {}, true},                                  // no such field
        {"X", "Note", {}, true},                                     // blob field
        {"X", "Name", {TIndexOption::ixUnique}, true},               // unique: the table is below level 7
        {"", "Name", {TIndexOption::ixCaseInsensitive}, true},       // case-insensitive, no name
        {"X", "Name", {}, false},                                    // needs exclusive use
        {"", "Name;ID", {}, true},                                   // several fields, no name
    };
    for (const auto& c : cases) {
        auto table = Open(path, c.Exclusive);
        TIndexDef def;
        def.Name = c.Name;
        def.Fields = c.Fields;
        def.Options = c.Options;
        EXPECT_THROW(table->AddIndex(def), EDBEngineError) << c.Name << " " << c.Fields;
        EXPECT_EQ(table->IndexDefs().size(), 3u);
    }
}

}  // namespace
}  // namespace korvex::test

namespace korvex::test {
namespace {

TEST(ParadoxSecondaryCreate, CreateTableMakesItsSecondaryIndexesOrNothing) {
    TIndexDef primary;
    primary.Fields = "ID";
    primary.Options = {TIndexOption::ixPrimary, TIndexOption::ixUnique};
    TIndexDef byName;
    byName.Name = "ByName";
    byName.Fields = "Name";
    TIndexDef unique = byName;
    unique.Options = {TIndexOption::ixUnique};
    const std::vector<TFieldDef> fields = {Field("ID", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 20)};
    {
        TScratchDir dir;
        ParadoxTableFormat().Create(dir.Path("t.db"), fields, {primary, byName}, {});
        auto table = Open(dir.Path("t.db"));
        ASSERT_EQ(table->IndexDefs().size(), 2u);
        EXPECT_EQ(table->IndexDefs()[1].Name, "ByName");
        EXPECT_TRUE(std::filesystem::exists(dir.Path("t.xg0")));
        table.reset();
        EXPECT_EQ(Report(dir.Path("t.db")), "");
    }
    {
        TScratchDir dir;  // a unique index refuses the level asked for
        TCreateTableOptions level4;
        level4.Level = 4;
        EXPECT_THROW(ParadoxTableFormat().Create(dir.Path("t.db"), fields, {primary, unique}, level4), EDBEngineError);
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    }
    {
        TScratchDir dir;  // none asked for: level 7, where unique indexes exist
        ParadoxTableFormat().Create(dir.Path("t.db"), fields, {primary, unique}, {});
        EXPECT_EQ(static_cast<uint8_t>(ReadAll(dir.Path("t.db"))[0x39]), 12);  // the file version of level 7
        auto table = Open(dir.Path("t.db"));
        ASSERT_EQ(table->IndexDefs().size(), 2u);
        EXPECT_EQ(table->IndexDefs()[1].Options, TIndexOptions{TIndexOption::ixUnique});
    }
}

}  // namespace
}  // namespace korvex::test

namespace korvex::test {
namespace {

// Through the dataset: IndexFieldNames picks the index, the records come in its order and
// Locate on its leading field finds the record.
TEST(ParadoxSecondaryDataSet, IndexFieldNamesOrdersAndLocateFinds) {
    TScratchDir dir;
    const std::string path = CreateIndexed(dir, true);
    {
        auto table = Open(path);
        for (int i = 0; i < 60; ++i) table->InsertRecord(Person(i, "n" + std::to_string((i * 37) % 60), i % 9));
    }
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("people.db");
    t.SetIndexFieldNames("Name;Amount");
    t.Open();
    std::string previous;
    int seen = 0;
    for (t.First(); !t.Eof(); t.Next(), ++seen) {
        const std::string name = t.FieldByName("Name").AsString();
        EXPECT_LE(previous, name);
        previous = name;
    }
    EXPECT_EQ(seen, 60);
    ASSERT_TRUE(t.Locate("Name", TValue::Text("n42")));
    EXPECT_EQ(t.FieldByName("Name").AsString(), "n42");
    EXPECT_FALSE(t.Locate("Name", TValue::Text("n99")));
    t.Close();
}

}  // namespace
}  // namespace korvex::test
