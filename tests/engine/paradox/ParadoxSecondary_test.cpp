// Secondary indexes: the ones other programs wrote order the records as their files say,
// indexes we add are kept right by every write (the integrity check compares them with the
// data), and deleting an index removes its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "ParadoxTestSupport.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFormat.h"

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

TEST(ParadoxSecondaryFixtures, AlphaIndexInAnotherSortOrderKeepsTheTableReadOnly) {
    TScratchDir dir;
    auto table = Open(CopyFixture("paradoxdriver/case.db", dir));
    EXPECT_TRUE(table->CursorProps().ReadOnly);
    EXPECT_NE(table->CursorProps().ReadOnlyReason.find("sort order"), std::string::npos);
    table->SetOrder("C");  // the stale file is sorted here instead
    EXPECT_EQ(table->RecordCount(), 1);
}

// A keyed table (ID key, Name, Amount) with a composite index on Name and a single-field one
// on Amount.
std::string CreateIndexed(const TScratchDir& dir, bool keyed) {
    const std::string path = dir.Path(keyed ? "people.db" : "heap.db");
    TIndexDef primary;
    primary.Fields = "ID";
    primary.Options = {TIndexOption::ixPrimary, TIndexOption::ixUnique};
    TCreateTableOptions options;
    options.BlockSize = 1024;
    ParadoxTableFormat().Create(path,
                                {Field("ID", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 20),
                                 Field("Amount", TFieldType::ftFloat), Field("Note", TFieldType::ftMemo, 11)},
                                keyed ? std::vector<TIndexDef>{primary} : std::vector<TIndexDef>{}, options);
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
        }
        EXPECT_EQ(Report(path), "") << "after edits";
        {
            auto table = Open(path);
            table->SetOrder("Amount");
            for (int i = 0; i < 50; ++i) table->DeleteRecord(static_cast<int64_t>(rng() % static_cast<uint32_t>(table->RecordCount())));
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
        {"X", "Name", {TIndexOption::ixCaseInsensitive}, true},      // not written yet
        {"X", "Name", {}, false},                                    // needs exclusive use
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
