// Full rebuilds of Paradox tables: the byte-level block copy against the record copy, the
// indexes and the validity file of the new table, and the failures of the block copy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "foundation/FileFaults.h"
#include "engine/EngineError.h"
#include "engine/Table.h"
#include "engine/TableFormat.h"
#include "engine/paradox/ParadoxFile.h"
#include "foundation/Errors.h"
#include "structure/StructureCompare.h"
#include "structure/TableFromDefinition.h"
#include "transfer/ProgressHook.h"
#include "transfer/Restructure.h"
#include "TransferTables.h"
#include "engine/paradox/ParadoxValidity.h"
#include "../engine/paradox/ParadoxTestSupport.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

const char* const kFields =
    "Field00=\"Id\";I;0;;\"\"\r\n"
    "Field01=\"Name\";A;20;;\"\"\r\n"
    "Field02=\"Price\";C;0;;\"\"\r\n"
    "Field03=\"Qty\";S;0;;\"\"\r\n"
    "Field04=\"When\";D;0;;\"\"\r\n"
    "Field05=\"At\";!;0;;\"\"\r\n"
    "Field06=\"Done\";B;0;;\"\"\r\n"
    "Field07=\"Raw\";*;4;;\"\"\r\n"
    "Field08=\"Note\";M;10;;\"\"\r\n";
const char* const kKey = "Ix0=\"\";\"Id\";PU\r\n";
constexpr int kRecords = 300;

std::string Definition(const std::string& fields, bool keyed, const std::string& indexes = "") {
    return "[T.DB]\r\n" + fields + (keyed ? kKey : "") + indexes;
}

// Counts the progress reports; aborts at the report `abortAt` (0: never).
struct TCountingHook : TProgressHook {
    void Progress(TDataSet&, int64_t, bool& abort) override { abort = ++calls == abortAt; }
    int calls = 0;
    int abortAt = 0;
};

// Writes T.DB with kRecords varied records (nulls, short and long memos) into `folder`.
void FillTable(const std::string& folder, bool keyed, const std::string& indexes) {
    std::filesystem::create_directories(folder);
    TTable table;
    ASSERT_TRUE(CreateTableFromDefinition(folder + "/t.db", "T.DB", Definition(kFields, keyed, indexes), nullptr, &table));
    table.Close();
    table.SetExclusive(true);
    table.Open();
    for (int i = 0; i < kRecords; ++i) {
        table.Append();
        table.FieldByName("Id").SetAsString(std::to_string((i * 7919) % 1000 + 1));
        if (i % 5) table.FieldByName("Name").SetAsString("name " + std::to_string(i % 37));
        if (i % 3) table.FieldByName("Price").SetAsString(std::to_string(i) + ".25");
        table.FieldByName("Qty").SetAsString(std::to_string(i - 150));
        if (i % 4) table.FieldByName("When").SetAsString(std::to_string(i % 28 + 1) + ".03.2001");
        if (i % 6) table.FieldByName("At").SetAsString("02.01.1999 10:2" + std::to_string(i % 10) + ":00");
        if (i % 2) table.FieldByName("Done").SetAsString(i % 4 ? "True" : "False");
        if (i % 7) table.FieldByName("Raw").SetAsBytes(std::string("\x01\x00\xfe", 3) + char(i));
        if (i % 3 == 1) table.FieldByName("Note").SetAsString(std::string(i % 2 ? 5 : 40 + 11 * i, 'a' + i % 26));
        table.Post();
    }
    table.Close();
}

// Each kind of table is filled once per run (the slow part) and copied for every test.
class TTemplates {
public:
    std::string Folder(bool keyed, const std::string& indexes) {
        const std::string folder = m_root.Path() + "/" + std::to_string(std::hash<std::string>()(std::to_string(keyed) + indexes));
        if (!std::filesystem::exists(folder)) FillTable(folder, keyed, indexes);
        return folder;
    }

private:
    const test::TTempDir m_root{"restructure-templates"};
};

// A copy of such a table in a folder of its own.
class TParadoxTable {
public:
    TParadoxTable(const std::string& folder, bool keyed, const std::string& indexes = "") : m_dir(folder) {
        static TTemplates templates;
        std::filesystem::create_directories(folder);
        for (const auto& file : std::filesystem::directory_iterator(templates.Folder(keyed, indexes)))
            std::filesystem::copy_file(file.path(), folder + "/" + file.path().filename().string());
        table.SetDatabaseName(folder);
        table.SetTableName("t.db");
    }

    std::string Path(const std::string& name = "t.db") const { return m_dir + "/" + name; }

    int Restructure(const std::string& text, bool blockCopy, TProgressHook* hook = nullptr,
                    const TRestructureSteps& given = {}) {
        TRestructureSteps steps = given;
        steps.BlockCopy = blockCopy;
        TProgressHookGuard guard(hook);
        return RestructureTable("T.DB", text, "", {}, table, steps);
    }

    std::string Dump() {
        TTable t;
        t.SetDatabaseName(m_dir);
        t.SetTableName("t.db");
        t.Open();
        return test::Dump(t);
    }

    std::vector<std::string> Check() const { return FindTableFormat(".db")->Check(Path(), {}); }

    // The NEW_ and OLD_ files in the folder.
    std::string WorkFiles() const {
        std::string names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("NEW_", 0) == 0 || name.rfind("OLD_", 0) == 0) names += name + " ";
        }
        return names;
    }

    TTable table;

private:
    std::string m_dir;
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct TRebuildCase {
    const char* what;
    bool keyed;
    std::string fields;
    bool byBlocks;  // the block copy applies
};

std::vector<TRebuildCase> RebuildCases() {
    const std::string added = std::string(kFields) + "Field09=\"Extra\";D;0;;\"\"\r\n";
    // Qty dropped, Name moved behind When, a new Short field and a new memo in between.
    const std::string reordered =
        "Field00=\"Id\";I;0;;\"\"\r\nField01=\"Price\";C;0;;\"\"\r\nField02=\"New\";S;0;;\"\"\r\n"
        "Field03=\"When\";D;0;;\"\"\r\nField04=\"Name\";A;20;;\"\"\r\nField05=\"At\";!;0;;\"\"\r\n"
        "Field06=\"Done\";B;0;;\"\"\r\nField07=\"Memo2\";M;20;;\"\"\r\nField08=\"Raw\";*;4;;\"\"\r\n"
        "Field09=\"Note\";M;10;;\"\"\r\n";
    const std::string noteDropped = Replace(kFields, "Field08=\"Note\";M;10;;\"\"\r\n", "");
    return {
        {"field added, unkeyed", false, added, true},
        {"field added, keyed", true, added, true},
        {"fields dropped, moved and added, unkeyed", false, reordered, true},
        {"fields dropped, moved and added, keyed", true, reordered, true},
        {"the only memo dropped", false, noteDropped, true},
        {"a wider Name", true, Replace(kFields, "\"Name\";A;20", "\"Name\";A;30"), false},
        {"a memo with a longer leader", false, Replace(kFields, "\"Note\";M;10", "\"Note\";M;20"), false},
        {"a new AutoInc field", false, added + "Field10=\"Serial\";+;0;;\"\"\r\n", false},
        {"another key field", true,
         "Field00=\"Qty\";S;0;;\"\"\r\n" + Replace(kFields, "Field03=\"Qty\";S;0;;\"\"\r\n", ""), false},
    };
}

// Each case restructured both ways: the block copy, where it applies, gives the records the
// record copy gives, reads as sound, and pxlib reads the same table from both.
TEST(ParadoxRebuildTest, BlockCopyMatchesTheRecordCopy) {
    test::TTempDir dir;
    for (const auto& c : RebuildCases()) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.File("fast"));
        std::filesystem::remove_all(dir.File("slow"));
        TParadoxTable fast(dir.File("fast"), c.keyed), slow(dir.File("slow"), c.keyed);
        std::string text = Definition(c.fields, c.keyed);
        if (c.fields.rfind("Field00=\"Qty\"", 0) == 0) text = Replace(text, kKey, "Ix0=\"\";\"Qty\";PU\r\n");
        TCountingHook fastHook, slowHook;
        ASSERT_EQ(fast.Restructure(text, true, &fastHook), rsRestructured) << RestructureErrorText();
        ASSERT_EQ(slow.Restructure(text, false, &slowHook), rsRestructured) << RestructureErrorText();
        EXPECT_EQ(slowHook.calls, kRecords);
        EXPECT_EQ(fastHook.calls < kRecords, c.byBlocks) << fastHook.calls;
        const std::string records = fast.Dump();
        EXPECT_TRUE(records == slow.Dump()) << "the two copies differ";
        EXPECT_EQ(fast.Check(), std::vector<std::string>{});
        EXPECT_EQ(fast.WorkFiles(), "");
        const auto pxlib = c.keyed ? test::PxDumpThroughIndex : test::PxDump;
        const std::string fastText = pxlib(fast.Path());
        EXPECT_EQ(fastText, pxlib(slow.Path()));
        if (test::HavePxDump()) {
            EXPECT_EQ(fastText.rfind("R " + std::to_string(kRecords) + "\n", 0), 0u) << fastText;
        }
    }
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

const char* const kSecondary = "Ix1=\"ByName\";\"Name\";\r\nIx2=\"ByQty\";\"Qty\";D\r\n";

std::string IndexNames(TTable& table) {
    table.IndexDefs().Update();
    std::string names;
    for (const auto& def : table.IndexDefs()) names += (names.empty() ? "" : ",") + def.Name;
    return names;
}

// The new table has the definition's secondary indexes, built over its records, both ways;
// an index over a field the table loses goes with it, and the last error text says so.
TEST(ParadoxRebuildTest, SecondaryIndexesFollowTheNewStructure) {
    test::TTempDir dir;
    const std::string added = std::string(kFields) + "Field09=\"Extra\";D;0;;\"\"\r\n";
    const std::string qtyDropped = Replace(added, "Field03=\"Qty\";S;0;;\"\"\r\n", "");
    for (const bool blockCopy : {true, false}) {
        SCOPED_TRACE(blockCopy ? "block copy" : "record copy");
        std::filesystem::remove_all(dir.File("t"));
        TParadoxTable t(dir.File("t"), true, kSecondary);
        ASSERT_EQ(t.Restructure(Definition(added, true, kSecondary), blockCopy), rsRestructured)
            << RestructureErrorText();
        EXPECT_EQ(RestructureErrorText(), "");
        EXPECT_EQ(IndexNames(t.table), "ByName,ByQty");
        EXPECT_EQ(t.Check(), std::vector<std::string>{});
        t.table.SetIndexName("ByQty");
        t.table.Open();
        t.table.First();
        EXPECT_EQ(t.table.FieldByName("Qty").AsString(), "149");
        t.table.Close();
        t.table.SetIndexName("");

        ASSERT_EQ(t.Restructure(Definition(qtyDropped, true, kSecondary), blockCopy), rsRestructured)
            << RestructureErrorText();
        EXPECT_EQ(RestructureErrorText(), "Index ByQty was dropped with its field Qty.");
        EXPECT_EQ(IndexNames(t.table), "ByName");
        EXPECT_EQ(t.Check(), std::vector<std::string>{});
        EXPECT_EQ(t.WorkFiles(), "");
    }
}

// An empty keyed table takes the block copy too: no blocks, an empty primary index.
TEST(ParadoxRebuildTest, EmptyTable) {
    test::TTempDir dir;
    TTable t;
    ASSERT_TRUE(CreateTableFromDefinition(dir.File("t.db"), "T.DB", Definition(kFields, true, kSecondary), nullptr, &t));
    t.Close();
    TCountingHook hook;
    TProgressHookGuard guard(&hook);
    const std::string text = Definition(std::string(kFields) + "Field09=\"Extra\";D;0;;\"\"\r\n", true, kSecondary);
    ASSERT_EQ(RestructureTable("T.DB", text, "", {}, t), rsRestructured) << RestructureErrorText();
    EXPECT_EQ(hook.calls, 0);
    EXPECT_EQ(FindTableFormat(".db")->Check(dir.File("t.db"), {}), std::vector<std::string>{});
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_EQ(t.FieldCount(), 10);
    t.AppendRecord({TValue::Integer(5)});
    t.Close();
    EXPECT_EQ(FindTableFormat(".db")->Check(dir.File("t.db"), {}), std::vector<std::string>{});
}

// A table the caller holds open exclusively may keep its last posts in the engine's write
// cache: the block copy sees them.
TEST(ParadoxRebuildTest, PostsStillCachedAreCopied) {
    test::TTempDir dir;
    TParadoxTable t(dir.File("t"), false);
    t.table.SetExclusive(true);
    t.table.Open();
    t.table.AppendRecord({TValue::Integer(5000), TValue::Text("cached")});
    TCountingHook hook;
    ASSERT_EQ(t.Restructure(Definition(std::string(kFields) + "Field09=\"Extra\";D;0;;\"\"\r\n", false), true, &hook),
              rsRestructured)
        << RestructureErrorText();
    EXPECT_LT(hook.calls, kRecords);
    EXPECT_TRUE(t.table.Active());
    t.table.Last();
    EXPECT_EQ(t.table.FieldByName("Name").AsString(), "cached");
    EXPECT_EQ(t.table.RecordCount(), kRecords + 1);
}

// An index over a field that neither the table nor the definition has is an error in the
// definition: nothing changes.
TEST(ParadoxRebuildTest, IndexOverAnUnknownFieldIsRefused) {
    test::TTempDir dir;
    TParadoxTable t(dir.File("t"), true);
    const std::string before = t.Dump();
    const std::string text = Definition(std::string(kFields) + "Field09=\"Extra\";D;0;;\"\"\r\n", true,
                                        "Ix1=\"ByGhost\";\"Ghost\";\r\n");
    EXPECT_EQ(t.Restructure(text, true), rsFailed);
    EXPECT_EQ(RestructureErrorText().rfind("Cannot create temp table: ", 0), 0u) << RestructureErrorText();
    EXPECT_TRUE(t.Dump() == before);
    EXPECT_EQ(t.WorkFiles(), "");
}

// The validity file describes the old field list (count, types, names); the new table keeps
// only the required flags of the definition, so other checks stay with the old table, noted.
TEST(ParadoxRebuildTest, ValidityFileIsDroppedWithANote) {
    test::TTempDir dir;
    TParadoxTable t(dir.File("t"), false);
    std::filesystem::copy_file(std::string(KORVEX_FIXTURES_DIR) + "/paradoxdriver/logical.val", t.Path("T.VAL"));
    ASSERT_EQ(t.Restructure(Definition(std::string(kFields) + "Field09=\"Extra\";D;0;;\"\"\r\n", false), true),
              rsRestructured)
        << RestructureErrorText();
    EXPECT_EQ(RestructureErrorText(), "The validity checks (T.VAL) other than required fields described the old fields and were dropped.");
    EXPECT_FALSE(std::filesystem::exists(t.Path("T.VAL")));
    EXPECT_EQ(t.WorkFiles(), "");
}

// A table that a link partner's validity file names cannot be renamed (the partner would name
// a table that is gone), so its rebuild is refused before any work table is made.
// T.VAL is a copy of orders.val (its link OrdCust names CUSTOMER.DB); CUSTOMER.VAL names T.DB.
TEST(ParadoxRebuildTest, TableNamedByALinkPartnerIsLeftAsItWas) {
    test::TTempDir dir;
    TParadoxTable t(dir.File("t"), false);
    const std::string orders = test::ReadAll(std::string(KORVEX_TEST_DATA_DIR) + "/paradox/orders.val");
    test::WriteAll(t.Path("T.VAL"), orders);
    FindTableFormat(".db")->Create(t.Path("CUSTOMER.DB"), {test::Field("Id", TFieldType::ftInteger)}, {}, {});
    std::string partner = orders;
    partner.replace(partner.find("CUSTOMER.DB"), 11, std::string("T.DB\0\0\0\0\0\0\0", 11));
    test::WriteAll(t.Path("CUSTOMER.VAL"), partner);
    const std::string before = t.Dump();
    EXPECT_EQ(t.Restructure(Definition(std::string(kFields) + "Field09=\"Extra\";D;0;;\"\"\r\n", false), true), rsFailed);
    EXPECT_NE(RestructureErrorText().find("linked by referential integrity"), std::string::npos) << RestructureErrorText();
    EXPECT_TRUE(t.Dump() == before);
    EXPECT_EQ(test::ReadAll(t.Path("T.VAL")), orders);
    EXPECT_EQ(t.WorkFiles(), "");
}

// A table whose validity file holds only required flags: the definition carries them, the new
// table writes its own file for them, and nothing is noted as dropped.
TEST(ParadoxRebuildTest, RequiredFlagsSurviveARebuildSilently) {
    test::TTempDir dir;
    const std::string fields = "Field00=\"Id\";I;0;;\"\"\r\nField01=\"Name\";A;20;R;\"\"\r\n";
    TTable table;
    ASSERT_TRUE(CreateTableFromDefinition(dir.File("t.db"), "T.DB", Definition(fields, false), nullptr, &table));
    table.Close();
    ASSERT_TRUE(FindPxValidityFile(dir.File("t.db")));
    table.Open();
    ASSERT_EQ(RestructureTable("T.DB", Definition(fields + "Field02=\"Extra\";D;0;;\"\"\r\n", false), "", {}, table),
              rsRestructured)
        << RestructureErrorText();
    EXPECT_EQ(RestructureErrorText(), "");
    const auto val = FindPxValidityFile(dir.File("t.db"));
    ASSERT_TRUE(val);
    const TPxValidity now = ReadPxValidity(*val);
    ASSERT_EQ(now.Checks.size(), 1u);
    EXPECT_EQ(now.Checks[0].Field, 1);
    EXPECT_TRUE(now.Checks[0].Required);
    EXPECT_EQ(now.Fields.size(), 3u);
}

// The block copy and the record copy made to fail at every write they make, and the block
// copy aborted: the records stay whole in the table and the work files go, those the work
// table's last failing writes leave on its way out included.
TEST(ParadoxRebuildTest, FailedBlockCopyLosesNothing) {
    test::TTempDir dir;
    const std::string text =
        Definition(std::string(kFields) + "Field09=\"Extra\";D;0;;\"\"\r\n", true, kSecondary);
    for (const bool blockCopy : {true, false}) {
        SCOPED_TRACE(blockCopy ? "block copy" : "record copy");
        int failed = 0;
        for (int writes = 0; writes < 16; ++writes) {
            SCOPED_TRACE(writes);
            std::filesystem::remove_all(dir.File("t"));
            TParadoxTable t(dir.File("t"), true, kSecondary);
            const std::string before = t.Dump();
            TRestructureSteps steps;
            steps.CreateTable = [writes](TTable& work) {
                work.CreateTable();
                TFileFault fault = WritesFailAfter(writes);
                fault.PathContains = "NEW_";  // the copy's writes, not the swap's journal
                TFileFaults::Plan(fault);
            };
            const int result = t.Restructure(text, blockCopy, nullptr, steps);
            TFileFaults::Clear();
            if (result == rsRestructured) break;
            ++failed;
            EXPECT_EQ(result, rsFailed);
            EXPECT_EQ(RestructureErrorText().rfind("Error copying table to new location: ", 0), 0u) << RestructureErrorText();
            EXPECT_TRUE(t.Dump() == before);
            EXPECT_EQ(t.Check(), std::vector<std::string>{});
            EXPECT_EQ(t.WorkFiles(), "");
        }
        EXPECT_GE(failed, 4);
    }

    std::filesystem::remove_all(dir.File("t"));
    TParadoxTable t(dir.File("t"), true, kSecondary);
    const std::string before = t.Dump();
    TCountingHook abortAtTheSecondBlock;
    abortAtTheSecondBlock.abortAt = 2;
    EXPECT_EQ(t.Restructure(text, true, &abortAtTheSecondBlock), rsFailed);
    EXPECT_EQ(abortAtTheSecondBlock.calls, 2);
    EXPECT_TRUE(t.Dump() == before);
    EXPECT_EQ(t.WorkFiles(), "");
}

// A table in the ANSIINTL sort order stays in it: the new table's header names it, the keys
// are in its order (the block copy included) and the table opens writable.
TEST(ParadoxRebuildTest, SortOrderIsKept) {
    for (const bool blockCopy : {true, false}) {
        SCOPED_TRACE(blockCopy ? "block copy" : "record copy");
        test::TScratchDir dir;
        const std::string path = test::CopyFixture("pxlib/TypSammlung.DB", dir);
        TTable table;
        table.SetDatabaseName(dir.Path());
        table.SetTableName("TypSammlung.DB");
        table.SetExclusive(true);
        table.Open();
        for (const char* key : {"\xC4pfel", "apfel", "Apfel"}) {
            table.Append();
            table.FieldByName("Alpha").SetAsBytes(key);
            table.FieldByName("Numerisch").SetAsString("1");
            table.Post();
        }
        table.Close();
        const std::string text = "[T.DB]\r\nField00=\"Alpha\";A;30;;\"\"\r\nField01=\"Numerisch\";F;0;;\"\"\r\n"
                                 "Field02=\"Extra\";S;0;;\"\"\r\nIx0=\"\";\"Alpha;Numerisch\";PU\r\n";
        TRestructureSteps steps;
        steps.BlockCopy = blockCopy;
        ASSERT_EQ(RestructureTable("T.DB", text, "", {}, table, steps), rsRestructured) << RestructureErrorText();
        table.Open();
        EXPECT_EQ(table.CursorProps().SortOrder, "ANSIINTL");
        EXPECT_FALSE(table.CursorProps().ReadOnly) << table.CursorProps().ReadOnlyReason;
        std::vector<std::string> keys;
        for (table.First(); !table.Eof(); table.Next()) keys.push_back(table.FieldByName("Alpha").Value().AsBytes());
        table.Close();
        const std::vector<std::string> expected = {"AAA Irgendein Text", "\xC4pfel", "apfel", "Apfel", "Erste Zeile",
                                                   "F\xFCnfter Datensatz", "Null-Werte", "Zweite Zeile"};
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(FindTableFormat(".db")->Check(path, {}), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

// A unique index keeps its option through a rebuild, both ways. A type change that makes two
// values equal (the texts "1" and "1.0" as numbers) meets it in the copy: the restructure fails
// and the table stays as it was.
TEST(ParadoxRebuildTest, AUniqueIndexSurvivesAndRefusesValuesMadeEqual) {
    const std::string unique = "Ix1=\"ByValue\";\"Value\";U\r\n";
    const std::string text = "Field00=\"Id\";I;0;;\"\"\r\nField01=\"Value\";A;8;;\"\"\r\n";
    const std::string number = "Field00=\"Id\";I;0;;\"\"\r\nField01=\"Value\";F;0;;\"\"\r\n";
    for (const bool blockCopy : {true, false}) {
        SCOPED_TRACE(blockCopy ? "block copy" : "record copy");
        test::TTempDir dir;
        TTable t;
        ASSERT_TRUE(CreateTableFromDefinition(dir.File("t.db"), "T.DB", Definition(text, true, unique), nullptr, &t));
        for (const auto& [id, value] : {std::pair{1, "1"}, {2, "1.0"}, {3, "3"}})
            t.AppendRecord({TValue::Integer(id), TValue::Text(value)});
        const std::string before = test::Dump(t);
        t.Close();
        TRestructureSteps steps;
        steps.BlockCopy = blockCopy;
        EXPECT_EQ(RestructureTable("T.DB", Definition(number, true, unique), "", {}, t, steps), rsFailed);
        EXPECT_NE(RestructureErrorText().find("key violation"), std::string::npos) << RestructureErrorText();
        t.Open();
        EXPECT_TRUE(test::Dump(t) == before);
        t.Close();
        EXPECT_EQ(FindTableFormat(".db")->Check(dir.File("t.db"), {}), std::vector<std::string>{});
        for (const auto& entry : std::filesystem::directory_iterator(dir.File("")))
            EXPECT_NE(entry.path().filename().string().rfind("NEW_", 0), 0u) << entry.path();

        const std::string added = text + "Field02=\"Extra\";D;0;;\"\"\r\n";
        ASSERT_EQ(RestructureTable("T.DB", Definition(added, true, unique), "", {}, t, steps), rsRestructured)
            << RestructureErrorText();
        t.IndexDefs().Update();
        ASSERT_EQ(t.IndexDefs().Count(), 2);
        EXPECT_EQ(t.IndexDefs().Items(1).Options, TIndexOptions{TIndexOption::ixUnique});
        EXPECT_EQ(FindTableFormat(".db")->Check(dir.File("t.db"), {}), std::vector<std::string>{});
        t.Open();
        EXPECT_THROW(t.AppendRecord({TValue::Integer(4), TValue::Text("3")}), EDBEngineError);
        EXPECT_EQ(t.RecordCount(), 3);
        t.Close();
    }
}

}  // namespace
}  // namespace korvex
