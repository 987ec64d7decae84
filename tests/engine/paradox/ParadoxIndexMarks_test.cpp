// The marks of a secondary index in its X header: byte 0x55 (0x10 descending, 0x01 on the
// case-insensitive indexes other programs write, 0x20 unique) and 0x8000 on the field numbers of a
// descending index. We write them as other programs do for the indexes we make, read the
// descending and case-insensitive ones, and keep a table read-only when an index carries a
// mark we cannot keep.
#include <gtest/gtest.h>

#include "ParadoxTestSupport.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFormat.h"

namespace korvex::test {
namespace {

constexpr size_t kMarks = 0x55;

std::unique_ptr<TTableDriver> Open(const std::string& path, bool exclusive = false) {
    TOpenOptions options;
    options.Exclusive = exclusive;
    return ParadoxTableFormat().Open(path, options);
}

std::string Report(const std::string& path) {
    std::string all;
    for (const auto& line : ParadoxTableFormat().Check(path, TOpenOptions{})) all += line + "\n";
    return all;
}

TIndexDef Index(const char* name, const char* fields, TIndexOptions options = {}) {
    TIndexDef def;
    def.Name = name;
    def.Fields = fields;
    def.Options = options;
    return def;
}

// t.db: ID (key), Name (Alpha), Amount (Number), with the indexes Amount (t.x03), ByName
// (Name;Amount, t.xg0), Down (Name descending, t.xg1) and Big (Amount descending, t.xg2).
std::string CreateMarked(const TScratchDir& dir) {
    const std::string path = dir.Path("t.db");
    ParadoxTableFormat().Create(path,
                                {Field("ID", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 12),
                                 Field("Amount", TFieldType::ftFloat)},
                                {Index("", "ID", {TIndexOption::ixPrimary})}, {});
    auto table = Open(path, true);
    const char* names[] = {"bob", "Al", "cy", "AL", "Bea"};
    for (int i = 0; i < 5; ++i)
        table->InsertRecord({TValue::Integer(i + 1), TValue::Text(names[i]), TValue::Float(10.0 * ((i * 3) % 5))});
    table->AddIndex(Index("", "Amount"));
    table->AddIndex(Index("ByName", "Name;Amount"));
    table->AddIndex(Index("Down", "Name", {TIndexOption::ixDescending}));
    table->AddIndex(Index("Big", "Amount", {TIndexOption::ixDescending}));
    return path;
}

// The field numbers after the field names of an X header, then the sort order.
bool HasNumbers(const std::string& header, const std::string& numbers) {
    return header.find(numbers + "ascii") != std::string::npos;
}

TEST(ParadoxIndexMarks, IndexesWeAddCarryTheMarksOtherWritersUse) {
    TScratchDir dir;
    const std::string path = CreateMarked(dir);
    const struct {
        const char* File;
        int Marks;
        std::string Numbers;  // index fields, key field, hint
    } cases[] = {
        {"t.x03", 0x00, std::string("\x03\x00\x02\x00\x03\x00", 6)},
        {"t.xg0", 0x00, std::string("\x02\x00\x03\x00\x03\x00\x04\x00", 8)},
        {"t.xg1", 0x10, std::string("\x02\x80\x02\x00\x03\x00", 6)},
        {"t.xg2", 0x10, std::string("\x03\x80\x02\x00\x03\x00", 6)},
    };
    for (const auto& c : cases) {
        const std::string x = ReadAll(dir.Path(c.File));
        ASSERT_GT(x.size(), 0x800u) << c.File;
        EXPECT_EQ(static_cast<uint8_t>(x[kMarks]), c.Marks) << c.File;
        EXPECT_TRUE(HasNumbers(x.substr(0, 0x800), c.Numbers)) << c.File;
    }
    auto table = Open(path);
    EXPECT_FALSE(table->CursorProps().ReadOnly) << table->CursorProps().ReadOnlyReason;
    for (const auto& def : table->IndexDefs())
        EXPECT_EQ(def.Options.Contains(TIndexOption::ixDescending), def.Name == "Down" || def.Name == "Big") << def.Name;
    table->SetOrder("Down");
    TRecord r;
    std::string names;
    for (int64_t i = 0; i < table->RecordCount(); ++i) {
        table->ReadRecord(i, r);
        names += r[1].AsBytes() + " ";
    }
    EXPECT_EQ(names, "cy bob Bea Al AL ");  // bytewise, largest first
    EXPECT_EQ(Report(path), "");
}

// Each case patches one X file of a fresh table: its marks byte and, when given, the first
// field number; then the table opens writable or read-only for the reason named. A writable
// one is checked: the case mark makes the check judge the entries case-insensitively.
TEST(ParadoxIndexMarks, MarksWeCannotKeepLeaveTheTableReadOnly) {
    const struct {
        const char* Name;
        const char* File;
        const char* Index;
        int Marks;
        bool ClearFieldMark;  // the first field number loses its descending mark
        const char* Reason;   // nullptr: the table stays writable
        bool Descending;      // as the index reports itself
        bool CaseInsensitive;
        const char* Check;    // the check's report of the patched table
    } cases[] = {
        // "AL" (Amount 40) before "Al" (30) in bytes; the other way round in upper case.
        {"case mark on an Alpha index", "t.xg0", "ByName", 0x01, false, nullptr, false, true,
         "t.xg0: entry 2 is out of index order\n"},
        // cy bob Bea Al AL: the same order in bytes and in upper case (Al has the lower key).
        {"case mark, descending, Alpha", "t.xg1", "Down", 0x11, false, nullptr, true, true, ""},
        {"case mark without Alpha fields", "t.x03", "Amount", 0x01, false, nullptr, false, true, ""},
        {"descending number index as other writers mark it", "t.xg2", "Big", 0x11, false, nullptr, true, true, ""},
        {"a mark no source names", "t.xg2", "Big", 0x50, false, "does not know", true, false, ""},
        {"field ascending in a descending index", "t.xg2", "Big", 0x10, true, "does not know", true, false, ""},
    };
    for (const auto& c : cases) {
        TScratchDir dir;
        const std::string path = CreateMarked(dir);
        std::string x = ReadAll(dir.Path(c.File));
        x[kMarks] = static_cast<char>(c.Marks);
        if (c.ClearFieldMark) {
            const size_t at = x.find(std::string("\x03\x80\x02\x00\x03\x00", 6) + "ascii");
            ASSERT_NE(at, std::string::npos) << c.Name;
            x[at + 1] = 0;
        }
        WriteAll(dir.Path(c.File), x);
        auto table = Open(path);
        const auto& props = table->CursorProps();
        EXPECT_EQ(props.ReadOnly, c.Reason != nullptr) << c.Name << ": " << props.ReadOnlyReason;
        if (c.Reason) {
            EXPECT_NE(props.ReadOnlyReason.find(c.Reason), std::string::npos) << c.Name << ": " << props.ReadOnlyReason;
        }
        for (const auto& def : table->IndexDefs())
            if (def.Name == c.Index) {
                EXPECT_EQ(def.Options.Contains(TIndexOption::ixDescending), c.Descending) << c.Name;
                EXPECT_EQ(def.Options.Contains(TIndexOption::ixCaseInsensitive), c.CaseInsensitive) << c.Name;
            }
        if (!c.Reason) {
            table.reset();
            EXPECT_EQ(Report(path), c.Check) << c.Name;
            if (*c.Check) continue;
            Open(path, true)->InsertRecord({TValue::Integer(9), TValue::Text("dee"), TValue::Float(5)});
            EXPECT_EQ(Report(path), "") << c.Name;
        }
    }
}

// Unique indexes (0x20) exist in tables of level 7 only; t.db is of level 5.
TEST(ParadoxIndexMarks, UniqueIndexesBelowLevel7AreRefusedSayingWhy) {
    TScratchDir dir;
    const std::string path = CreateMarked(dir);
    auto table = Open(path, true);
    for (TIndexOptions options : {TIndexOptions{TIndexOption::ixUnique},
                                  TIndexOptions{TIndexOption::ixUnique, TIndexOption::ixCaseInsensitive}}) {
        try {
            table->AddIndex(Index("Other", "Name", options));
            ADD_FAILURE() << "added";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), kErrNotSupported);
            EXPECT_NE(std::string(e.what()).find("tables of level 7 only; this table is of level 5"), std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(table->IndexDefs().size(), 5u);
}

}  // namespace
}  // namespace korvex::test
