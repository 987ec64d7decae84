/*
 * Runs RestructureTable, which brings a table to the structure given in a text definition, and
 * reads the table back to see that its records survived. As the expected names show, a rebuild
 * creates a NEW_ work table, copies the records, renames the old table to OLD_ and then the new
 * one into place. The fixture starts from the same two records in t.mem, and failures are injected
 * by replacing single steps in TRestructureSteps or by a progress hook that aborts. The later
 * tests use table files on disk for serial values, private sessions and code pages.
 */
#include <gtest/gtest.h>

#include "engine/EngineError.h"
#include "engine/Table.h"
#include "engine/TableFormat.h"
#include "foundation/Errors.h"
#include "structure/StructureCompare.h"
#include "structure/TableFromDefinition.h"
#include "transfer/ProgressHook.h"
#include "transfer/Restructure.h"
#include "structure/SerialField.h"
#include "support/TempDir.h"
#include "../engine/paradox/PxLockFiles.h"
#include "engine/Session.h"

namespace korvex {
namespace {

// In-memory tables reached through TTable, so that renames and deletes go through the
// engine's table layer like files do.
constexpr const char* kDir = "/korvex-restructure-test";

// The definition the fixture's table is created from. It ends with a line break, so With can
// append further lines directly, even field lines after the index line.
const char* const kBase =
    "[T.MEM]\r\n"
    "Field00=\"Id\";I;0;;\"\"\r\n"
    "Field01=\"Name\";A;20;;\"\"\r\n"
    "Field02=\"Code\";A;5;;\"\"\r\n"
    "Ix0=\"ById\";\"Id\";U\r\n";

std::string Path(const std::string& name) { return std::string(kDir) + "/" + name; }

bool Exists(const std::string& name) {
    const TTableFormat* f = FindTableFormat(".mem");
    return f->Exists(Path(name));
}

// Asks first, so a name that is not there is simply passed over.
void Drop(const std::string& name) {
    if (Exists(name)) FindTableFormat(".mem")->Delete(Path(name));
}

class RestructureTest : public ::testing::Test {
protected:
    // In-memory tables stay reachable by path after their TTable is closed, so leftovers of an
    // earlier test are dropped first, including the numbered work names used when NEW_ is taken.
    // FailuresNeverLoseRecords also calls this directly to start each case afresh.
    void SetUp() override {
        for (const char* n : {"t.mem", "NEW_t.mem", "OLD_t.mem", "NEW_1_t.mem", "OLD_1_t.mem"}) Drop(n);
        ASSERT_TRUE(CreateTableFromDefinition(Path("t.mem"), "T.MEM", kBase, nullptr, &table));
        table.AppendRecord({TValue::Integer(1), TValue::Text("one"), TValue::Text("7")});
        // "x" is deliberately no number: turning Code into an integer field makes the copy fail on
        // this record.
        table.AppendRecord({TValue::Integer(2), TValue::Text("two"), TValue::Text("x")});
        table.Close();
    }
    // The records of the table of that name, as "Id|Name|..." lines.
    std::vector<std::string> Records(const std::string& name) {
        // Reads through its own TTable, so the open state and position of the fixture's table are
        // not touched.
        TTable t;
        t.SetDatabaseName(kDir);
        t.SetTableName(name);
        t.Open();
        std::vector<std::string> rows;
        for (t.First(); !t.Eof(); t.Next()) {
            std::string row;
            // An empty field adds nothing after its bar: a new fourth field turns "1|one|7" into
            // "1|one|7|".
            for (int i = 0; i < t.FieldCount(); ++i) row += (i ? "|" : "") + t.Fields(i).AsString();
            rows.push_back(row);
        }
        return rows;
    }
    // Wraps the call for the fixture's table; empty steps leave the built-in ones in force.
    int Restructure(const std::string& text, const TRestructureSteps& steps = {},
                    const TConfirmFieldLoss& confirm = {}) {
        return RestructureTable("T.MEM", text, "", confirm, table, steps);
    }
    static std::string With(const std::string& extraLines) { return kBase + extraLines; }

    TTable table;
    const std::vector<std::string> kOriginal = {"1|one|7", "2|two|x"};
};

TEST_F(RestructureTest, NoChangeForRequiredPrecisionOrDisplay) {
    // Only the case of a field name, the required mark, the display part and left-out trailing
    // parts differ from kBase, and none of these counts as a change.
    EXPECT_EQ(Restructure("[T.MEM]\r\nField00=\"id\";I;0;R;\"5;0;x\"\r\nField01=\"Name\";A;20\r\n"
                          "Field02=\"Code\";A;5\r\nIx0=\"ById\";\"Id\";U\r\n"),
              rsNoChange);
    // The table was closed before the call and must be handed back closed and not exclusive.
    EXPECT_FALSE(table.Active());
    EXPECT_FALSE(table.Exclusive());
}

TEST_F(RestructureTest, AddedFieldKeepsTheRecords) {
    // Opened first to check that a table found open is open again after the rebuild, under its old
    // name.
    table.Open();
    EXPECT_EQ(Restructure(With("Field03=\"Extra\";D;0\r\n")), rsRestructured) << RestructureErrorText();
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.TableName(), "t.mem");
    EXPECT_EQ(Records("t.mem"), (std::vector<std::string>{"1|one|7|", "2|two|x|"}));
    EXPECT_FALSE(Exists("NEW_t.mem"));
    EXPECT_FALSE(Exists("OLD_t.mem"));
}

TEST_F(RestructureTest, IndexesOnlyAreRebuiltInPlace) {
    std::string text = kBase;
    text += "Ix1=\"ByName\";\"Name\";\r\n";
    TRestructureSteps steps;
    // Replaces the step that creates the work table, so the test fails if an index change takes
    // the way of a full rebuild.
    steps.CreateTable = [](TTable&) { FAIL() << "no rebuild expected"; };
    EXPECT_EQ(Restructure(text, steps), rsRestructured) << RestructureErrorText();
    // Reads the index list again before counting; ById and ByName make two.
    table.IndexDefs().Update();
    EXPECT_EQ(table.IndexDefs().Count(), 2);
    EXPECT_EQ(Records("t.mem"), kOriginal);
}

TEST_F(RestructureTest, DroppedFieldAsksAndDecliningLeavesNothing) {
    // Title stands where Name was, but fields are matched by name: Name is lost and Title starts
    // empty, so "1|one|7" becomes "1||7" once the loss is accepted.
    const std::string text = "[T.MEM]\r\nField00=\"Id\";I;0\r\nField01=\"Title\";A;20\r\n"
                             "Field02=\"Code\";A;5\r\nIx0=\"ById\";\"Id\";U\r\n";
    TStringList asked;
    auto decline = [&](TTable&, const TStringList& lost) {
        asked = lost;
        return false;
    };
    // Declining must come before any visible effect: no work table stays behind and the records
    // are as before.
    EXPECT_EQ(Restructure(text, {}, decline), rsDeclined);
    EXPECT_EQ(asked, TStringList{"Name"});
    EXPECT_FALSE(Exists("NEW_t.mem"));
    EXPECT_EQ(Records("t.mem"), kOriginal);
    EXPECT_EQ(Restructure(text, {}, [](TTable&, const TStringList&) { return true; }), rsRestructured);
    EXPECT_EQ(Records("t.mem"), (std::vector<std::string>{"1||7", "2||x"}));
}

TEST_F(RestructureTest, BusyWorkNamesAreSkipped) {
    TTable other;
    // Occupies the first work name, so the rebuild has to move on to NEW_1_t.mem.
    CreateTableFromDefinition(Path("NEW_t.mem"), "T.MEM", kBase, nullptr, &other);
    other.Close();
    std::vector<std::string> created;
    TRestructureSteps steps;
    steps.CreateTable = [&](TTable& t) {
        created.push_back(t.TableName());
        // The callback takes the place of the built-in step, so it must create the table itself.
        t.CreateTable();
    };
    EXPECT_EQ(Restructure(With("Field03=\"E\";S;0\r\n"), steps), rsRestructured);
    EXPECT_EQ(created, std::vector<std::string>{"NEW_1_t.mem"});
    // The table that held the name belongs to someone else and must outlive the cleanup.
    EXPECT_TRUE(Exists("NEW_t.mem"));
}

TEST_F(RestructureTest, BadInput) {
    // A third argument that is not empty names a file, and one that cannot be found is refused
    // with its full path.
    EXPECT_EQ(RestructureTable("T.MEM", kBase, Path("gone.mem"), {}, table), rsBadInput);
    EXPECT_EQ(RestructureErrorText(), "File " + Path("gone.mem") + " not found!");
    // The text has no [T.MEM] section, so there is no definition to compare with.
    EXPECT_EQ(Restructure("[OTHER]\r\nField00=\"A\";A;1\r\n"), rsBadInput);
    EXPECT_EQ(RestructureErrorText(),
              "Cannot extract destination table definition!\r\nStructure compare failed!");
    TTable missing;
    missing.SetDatabaseName(kDir);
    missing.SetTableName("missing.mem");
    // A table that does not exist is reported as one that could not be had exclusively, not as bad
    // input.
    EXPECT_EQ(RestructureTable("T.MEM", kBase, "", {}, missing), rsNotExclusive);
}

// A line the reader would pass over would drop its field, and with it the field's contents.
TEST_F(RestructureTest, AFieldLineThatReadsAsNoFieldIsRefusedNamingIt) {
    const struct {
        const char* line;
        const char* fault;
    } cases[] = {
        {"Field01=\"Name\";Q;20;;\"\"", "the type letter \"Q\" is unknown"},
        {"Field01=\"\";A;20;;\"\"", "the field name is empty"},
        {"Field01=\"Name;A;20;;", "the double quote before the field name is never closed"},
    };
    for (const auto& c : cases) {
        const std::string text = "[T.MEM]\r\nField00=\"Id\";I;0;;\"\"\r\n" + std::string(c.line) +
                                 "\r\nField02=\"Code\";A;5;;\"\"\r\nIx0=\"ById\";\"Id\";U\r\n";
        EXPECT_EQ(Restructure(text, {}, [](TTable&, const TStringList&) { return true; }), rsBadInput)
            << c.line;
        EXPECT_EQ(RestructureErrorText(),
                  "Line 3 of the definition, " + std::string(c.line) + ", is refused: " + c.fault);
        EXPECT_EQ(Records("t.mem"), kOriginal);
    }
}

// The outcome of a restructure and of a comparison carries its own text; only the thin layer
// of return codes keeps it as the last error text.
TEST_F(RestructureTest, OutcomesCarryTheirTextAndLeaveTheLastErrorTextAlone) {
    // A marker: if the outcome or comparison call wrote the last error text, the check for
    // "earlier" below would fail.
    SetRestructureErrorText("earlier");
    const std::string text = "[T.MEM]\r\nField00=\"Id\";Q;0;;\"\"\r\n";
    const TRestructureOutcome outcome = RestructureTableOutcome("T.MEM", text, "", {}, table);
    EXPECT_EQ(outcome.Result, rsBadInput);
    // rfind with position 0 looks only at the start, so this tests that the text begins with these
    // words.
    EXPECT_EQ(outcome.Text.rfind("Line 2 of the definition", 0), 0u) << outcome.Text;
    // With no table given the comparison fails with that message, even though the definition has a
    // faulty line too.
    const TStructureComparison compared = CompareTableStructure("T.MEM", text, nullptr);
    EXPECT_EQ(compared.Flags, cfFailed);
    EXPECT_EQ(compared.Error, "No table to compare!");
    EXPECT_EQ(RestructureErrorText(), "earlier");
    EXPECT_EQ(Restructure(text), rsBadInput);
    EXPECT_EQ(RestructureErrorText(), outcome.Text);
    EXPECT_EQ(Records("t.mem"), kOriginal);
}

// Every step of a rebuild made to fail: the records stay whole in the table, or in the OLD_
// table that the raised error names.
TEST_F(RestructureTest, FailuresNeverLoseRecords) {
    enum Fail { kCreate, kCopy, kAbort, kRenameOld, kRenameNew };
    struct Case {
        Fail fail;
        const char* errorStart;
    };
    const Case cases[] = {
        {kCreate, "Cannot create temp table: "},
        {kCopy, "Error copying table to new location: "},
        {kAbort, "Error copying table to new location: "},
        {kRenameOld, "Error renaming old table: "},
        {kRenameNew, "Error renaming new table: "},
    };
    for (const auto& c : cases) {
        // Each round needs the original table and names, whatever the round before left.
        SetUp();
        TRestructureSteps steps;
        std::string text = With("Field03=\"E\";S;0\r\n");
        if (c.fail == kCreate) steps.CreateTable = [](TTable&) { throw EDBEngineError(kErrWriteFailed, "disk full"); };
        // Replaces exactly the ten characters of the Code entry. "7" converts to an integer but
        // "x" does not, so the copy fails on the second record.
        if (c.fail == kCopy) text.replace(text.find("\"Code\";A;5"), 10, "\"Code\";I;0");  // "x" is no number
        if (c.fail == kRenameOld || c.fail == kRenameNew) {
            steps.RenameTable = [&, calls = 0](TTable& t, const std::string& name) mutable {
                // The first rename moves the old table away, the second puts the new one in place.
                // When the second fails, the third call goes through and brings the old table back
                // to its name.
                if (++calls == (c.fail == kRenameOld ? 1 : 2)) throw EDBEngineError(kErrFileLocked, "locked");
                t.RenameTable(name);
            };
        }
        struct TAbort : TProgressHook {
            void Progress(TDataSet&, int64_t, bool& abort) override { abort = true; }
        } abortHook;
        // A null hook for the other cases lets their copy run on; only kAbort stops it, and that
        // is reported as a copy error.
        TProgressHookGuard hook(c.fail == kAbort ? &abortHook : nullptr);
        EXPECT_EQ(Restructure(text, steps), rsFailed) << c.errorStart;
        EXPECT_EQ(RestructureErrorText().rfind(c.errorStart, 0), 0u) << RestructureErrorText();
        EXPECT_EQ(Records("t.mem"), kOriginal) << c.errorStart;
        EXPECT_FALSE(Exists("OLD_t.mem")) << c.errorStart;
        EXPECT_EQ(table.TableName(), "t.mem");
        // After a failure the table object is closed and still bears its own name, ready for
        // another try.
        EXPECT_FALSE(table.Active());
    }
}

TEST_F(RestructureTest, FailedRenameBackNamesWhereTheRecordsAre) {
    TRestructureSteps steps;
    steps.RenameTable = [calls = 0](TTable& t, const std::string& name) mutable {
        // Call 1 moves t.mem to OLD_t.mem, call 2 fails to put the new table in place and call 3
        // fails to move the old one back. No return code could say where the records are, so an
        // exception must.
        if (++calls >= 2) throw EDBEngineError(kErrFileLocked, "locked");
        t.RenameTable(name);
    };
    try {
        Restructure(With("Field03=\"E\";S;0\r\n"), steps);
        ADD_FAILURE();
    } catch (const Exception& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("FAILED to rename old table after error in creating new table:", 0), 0u);
        // The full path has to be in the message, since t.mem no longer leads to the records.
        EXPECT_NE(message.find(Path("OLD_t.mem")), std::string::npos) << message;
    }
    EXPECT_EQ(Records("OLD_t.mem"), kOriginal);
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

// A Paradox table with an AutoInc field keeps its values and its last serial value through a
// full rebuild.
TEST(ParadoxRestructureTest, AutoIncValuesAndLastSerialSurvive) {
    test::TTempDir dir;
    const std::string text = "[T.DB]\r\nField00=\"Id\";+;0;;\"\"\r\nField01=\"Name\";A;10;;\"\"\r\n";
    TTable t;
    ASSERT_TRUE(CreateTableFromDefinition(dir.File("t.db"), "T.DB", text, nullptr, &t));
    for (const char* name : {"a", "b", "c"}) {
        t.Append();
        t.FieldByName("Name").SetAsString(name);
        t.Post();
    }
    t.Last();
    t.Delete();  // the last serial value (3) is now above the highest Id
    t.Close();
    ASSERT_EQ(ReadLastSerial(dir.File("t.db")), 3);
    EXPECT_EQ(RestructureTable("T.DB", std::string(text) + "Field02=\"Extra\";S;0;;\"\"\r\n", "", {}, t),
              rsRestructured)
        << RestructureErrorText();
    t.Open();
    EXPECT_EQ(t.FieldCount(), 3);
    EXPECT_EQ(t.FieldByName("Id").DataType(), TFieldType::ftAutoInc);
    std::string ids;
    for (t.First(); !t.Eof(); t.Next()) ids += t.FieldByName("Id").AsString() + t.FieldByName("Name").AsString();
    // Id and name of each record run together: 1 with a, 2 with b, the third having been deleted.
    EXPECT_EQ(ids, "1a2b");
    t.Close();
    // Taken from the highest remaining Id the value would be 2, and the deleted Id 3 could be
    // given out again.
    EXPECT_EQ(ReadLastSerial(dir.File("t.db")), 3);
    EXPECT_FALSE(dir.Exists("NEW_t.db"));
    EXPECT_FALSE(dir.Exists("OLD_t.db"));
}

// A table open through a private session (its folder is controlled by the net file kept
// there, which a live program holds) is rebuilt in that session: the work table opens too.
TEST(ParadoxRestructureTest, ATableOfAPrivateSessionIsRebuiltInIt) {
    test::TTempDir dir;
    const std::string text = "[T.DB]\r\nField00=\"Id\";I;0;;\"\"\r\n";
    TTable t;
    ASSERT_TRUE(CreateTableFromDefinition(dir.File("t.db"), "T.DB", text, nullptr, &t));
    t.AppendRecord({TValue::Integer(5)});
    // Closed before the lock files are written, so that the default session has no hold on the
    // folder.
    t.Close();
    test::WriteBytes(dir.File("PDOXUSRS.NET"), test::PxNetFileBytes(0x1234));
    test::WriteBytes(dir.File("PDOXUSRS.LCK"), test::PxDirLockBytes("P:\\", 0x1234));
    // Holds the lock file for the rest of the test, which makes the folder look in use by a
    // running program.
    test::TLiveLock live(dir.File("PDOXUSRS.LCK"));
    ASSERT_TRUE(live.Held());
    TSession priv;
    // The folder is set before the session is activated, and the closed table is then tied to it
    // by name.
    priv.SetNetFileDir(dir.Path());
    priv.SetSessionName("restructure_priv");
    priv.SetActive(true);
    t.SetSessionName("restructure_priv");
    EXPECT_EQ(RestructureTable("T.DB", text + "Field01=\"Name\";A;10;;\"\"\r\n", "", {}, t), rsRestructured)
        << RestructureErrorText();
    t.Open();
    EXPECT_EQ(t.FieldCount(), 2);
    EXPECT_EQ(t.RecordCount(), 1);
    t.Close();
    EXPECT_FALSE(dir.Exists("NEW_t.db"));
    EXPECT_FALSE(dir.Exists("OLD_t.db"));
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

// The text bytes are copied as they are, so the new table must name the old code page: a
// table of another code page than the engine's default keeps it, in either format.
TEST(RebuildCodePageTest, TheNewTableKeepsTheCodePage) {
    test::TTempDir dir;
    for (const char* name : {"t.db", "t.dbf"}) {
        SCOPED_TRACE(name);
        TTable t;
        t.SetDatabaseName(dir.Path());
        t.SetTableName(name);
        t.FieldDefs().Add("NAME", TFieldType::ftString, 10);
        t.FieldDefs().Add("ID", TFieldType::ftInteger);  // a Paradox level that names its code page
        t.CreateOptions().CodePage = 852;
        t.CreateTable();
        t.Open();
        // Bytes outside ASCII would show any conversion between code pages; they must come back
        // unchanged.
        t.AppendRecord({TValue::Text("\xA7\xE7"), TValue::Integer(1)});
        EXPECT_EQ(t.CursorProps().CodePage, 852);
        t.Close();
        const std::string section = std::string(name) == "t.db" ? "T.DB" : "T.DBF";
        std::string text = "[" + section + "]\r\nField00=\"NAME\";A;10\r\nField01=\"ID\";I;0\r\n";
        for (const bool blockCopy : {true, false}) {
            // The text grows from round to round: the first adds Field02 as MORE1, the second
            // keeps it and adds Field03 as MORE0. Each round thus has a real change that forces a
            // rebuild.
            text += "Field0" + std::to_string(blockCopy ? 2 : 3) + "=\"MORE" + std::to_string(blockCopy) + "\";S;0\r\n";
            TRestructureSteps steps;
            // Runs the rebuild once with block copy and once without, as both ways must keep the
            // code page and the bytes.
            steps.BlockCopy = blockCopy;
            ASSERT_EQ(RestructureTable(section, text, "", {}, t, steps), rsRestructured) << RestructureErrorText();
            t.Open();
            EXPECT_EQ(t.CursorProps().CodePage, 852);
            EXPECT_EQ(t.FieldByName("NAME").AsString(), "\xA7\xE7");
            t.Close();
        }
    }
}

}  // namespace
}  // namespace korvex
