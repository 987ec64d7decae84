#include <gtest/gtest.h>

#include "engine/EngineError.h"
#include "engine/MemTable.h"
#include "engine/Table.h"
#include "foundation/TextScan.h"
#include "structure/StructureTextReader.h"
#include "structure/StructureTextWriter.h"
#include "structure/TableFromDefinition.h"
#include "structure/TableStructure.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvex {
namespace {

// In-memory tables through TTable: folder + name ending in ".mem".
constexpr const char* kFolder = "/korvex-structure-test";

std::string MemPath(const std::string& name) { return std::string(kFolder) + "/" + name; }

void PointAt(TTable& t, const std::string& name) {
    t.Close();
    t.SetDatabaseName(kFolder);
    t.SetTableName(name);
}

const char* const kOrders =
    "[ORDERS.MEM]\r\n"
    "Field00=\"Id\";I;0;R;\"8;1;Number\"\r\n"
    "Field01=\"Name\";A;20;;\"30;1;Customer \"\"name\"\"\"\r\n"
    "Field02=\"Price\";F;0+2;;\"10;0;Price\"\r\n"
    "Field03=\"Note\";M;10;;\"\"\r\n"
    "Ix0=\"ById\";\"Id\";PU\r\n"
    "Ix1=\"ByName\";\"Name\";C\r\n";

TEST(TableStructureTest, CreateThenWriteReadsBackTheSameDefinitions) {
    TTable t;
    TStringList display;
    ASSERT_TRUE(CreateTableFromDefinition(MemPath("orders.mem"), "ORDERS.MEM", kOrders, &display, &t));
    EXPECT_EQ(display.size(), 4u);

    TTable closed;
    PointAt(closed, "orders.mem");
    TStringList lines{"[ORDERS.MEM]"};
    ASSERT_TRUE(WriteTableStructure(&closed, lines));
    EXPECT_EQ(lines, (TStringList{"[ORDERS.MEM]", R"(Field00="Id";I;0;R;"")",
                                  R"(Field01="Name";A;20;;"")", R"(Field02="Price";F;0+2;;"")",
                                  R"(Field03="Note";M;10;;"")", R"(Ix0="ById";"Id";PU)",
                                  R"(Ix1="ByName";"Name";C)"}));
    EXPECT_FALSE(closed.Active());

    TStructureDefs fromText, fromTable;
    ParseStructureDefinition("ORDERS.MEM", kOrders, fromText, nullptr, true);
    ParseStructureDefinition("ORDERS.MEM", JoinDefinitionLines(lines), fromTable, nullptr, true);
    EXPECT_EQ(fromTable.FieldDefs, fromText.FieldDefs);
    EXPECT_EQ(fromTable.IndexDefs, fromText.IndexDefs);
}

TEST(TableStructureTest, OpenDatasetWritesDisplayParts) {
    TMemTable t;
    t.FieldDefs().Add("Id", TFieldType::ftInteger, 0, true);
    t.FieldDefs().Add("Name", TFieldType::ftString, 20);
    t.Open();
    ApplyFieldDisplayInfo(t, {"name=25;0;The \"name\"", "ID=7"});
    TStringList lines;
    ASSERT_TRUE(WriteTableStructure(&t, lines));
    EXPECT_EQ(lines, (TStringList{R"(Field00="Id";I;0;R;"7;1;Id")",
                                  R"(Field01="Name";A;20;;"25;0;The ""name""")"}));
    EXPECT_FALSE(WriteTableStructure(nullptr, lines));
}

TEST(TableStructureTest, CreateAppliesDisplayEntriesWhenNoListIsGiven) {
    TTable t;
    ASSERT_TRUE(CreateTableFromDefinition(MemPath("disp.mem"), "ORDERS.MEM", kOrders, nullptr, &t));
    ASSERT_TRUE(t.Active());
    EXPECT_EQ(t.FieldByName("Name").DisplayLabel(), "Customer \"name\"");
    EXPECT_FALSE(t.FieldByName("Price").Visible());
}

TEST(TableStructureTest, CreateFailsWithoutFields) {
    TTable t;
    EXPECT_FALSE(CreateTableFromDefinition(MemPath("none.mem"), "ORDERS.MEM", "[orders.mem]\r\n",
                                           nullptr, &t));
    EXPECT_FALSE(CreateTableFromDefinition(MemPath("none.mem"), "X", kOrders, nullptr, nullptr));
}

// Any field line the reader would skip refuses the whole definition before anything is made:
// the line is named by its number in the text.
TEST(TableStructureTest, CreateRefusesAFieldLineThatReadsAsNoField) {
    const struct {
        const char* line;
        const char* fault;
    } cases[] = {
        {"Field01=\"Name\";Q;20", "the type letter \"Q\" is unknown"},
        {"Field01=\"Name\";n;20", "the type letter \"n\" is unknown"},
        {"field01=\"Name\";;20", "the type letter is missing"},
        {"Field01=\"\";A;20", "the field name is empty"},
        {"Field01=", "it defines no field"},
        {"Field01=Name;A;20", "the field name is not in double quotes"},
        {"Field01=\"Name;A;20", "the double quote before the field name is never closed"},
        {"Field01=\"Na\"\"me;A;20", "the double quote before the field name is never closed"},
        {"Field01=\"Name\";A;20;;\"30;1;Label", "the double quote before the display part is never closed"},
    };
    for (const auto& c : cases) {
        const std::string text = "# orders\r\n\r\n[ORDERS.MEM]\r\nField00=\"Id\";I;0\r\n" +
                                 std::string(c.line) + "\r\nField02=\"Code\";A;5\r\n";
        TTable t;
        try {
            CreateTableFromDefinition(MemPath("refused.mem"), "ORDERS.MEM", text, nullptr, &t);
            ADD_FAILURE() << c.line << ": created";
        } catch (const ETextError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Line 5 of the definition, " + std::string(c.line) + ", is refused: " + c.fault);
        }
        PointAt(t, "refused.mem");
        EXPECT_THROW(t.Open(), Exception) << c.line << ": the table was made";
    }
    TTable t;  // comments, index and integrity lines and blank keys are no field lines
    EXPECT_TRUE(CreateTableFromDefinition(MemPath("fine.mem"), "",
                                          "Field00=\"Id\";I;0\r\n#x\r\n;y\r\n=z\r\nIx0=\"\";\"Id\";P\r\nR1=\r\n",
                                          nullptr, &t));
}

TEST(TableStructureTest, ApplyFieldDisplayInfo) {
    TMemTable t;
    t.FieldDefs().Add("A", TFieldType::ftString, 5);
    t.FieldDefs().Add("B", TFieldType::ftString, 5);
    t.FieldDefs().Add("C", TFieldType::ftString, 5);
    t.Open();
    t.Fields(0).SetDisplayWidth(9);
    ApplyFieldDisplayInfo(t, {"a=x;;Alpha;99.99", "B=4;0", "C=;yes"});
    EXPECT_EQ(t.Fields(0).DisplayWidth(), 9);  // invalid width keeps the old one
    EXPECT_TRUE(t.Fields(0).Visible());        // empty visible part shows
    EXPECT_EQ(t.Fields(0).DisplayLabel(), "Alpha");
    EXPECT_EQ(t.Fields(0).EditMask(), "99.99");
    EXPECT_EQ(t.Fields(1).DisplayWidth(), 4);
    EXPECT_FALSE(t.Fields(1).Visible());
    EXPECT_TRUE(t.Fields(2).Visible());
}

TEST(TableStructureTest, RebuildIndexesReplacesEveryIndex) {
    TTable t;
    ASSERT_TRUE(CreateTableFromDefinition(MemPath("reix.mem"), "ORDERS.MEM", kOrders, nullptr, &t));
    t.AppendRecord({TValue::Integer(1), TValue::Text("b")});
    t.AppendRecord({TValue::Integer(2), TValue::Text("a")});
    const std::string text = "[REIX.MEM]\r\nIx0=\"ByPrice\";\"Price\";\r\n ix1=\"N\";\"Name\";U\r\n";
    EXPECT_FALSE(RebuildIndexes("OTHER", text, MemPath("reix.mem"), t));
    ASSERT_TRUE(RebuildIndexes("reix.mem", text, MemPath("reix.mem"), t));
    t.IndexDefs().Update();
    ASSERT_EQ(t.IndexDefs().Count(), 2);
    EXPECT_EQ(t.IndexDefs().Items(0).Name, "ByPrice");
    EXPECT_EQ(t.IndexDefs().Items(1).Options, TIndexOptions{TIndexOption::ixUnique});
    EXPECT_EQ(t.RecordCount(), 2);
}

// An index that cannot be built leaves the table with the indexes it had, not with those
// built before it.
TEST(TableStructureTest, RebuildStopsAtAnIndexOverAMissingField) {
    TTable t;
    ASSERT_TRUE(CreateTableFromDefinition(MemPath("bad.mem"), "ORDERS.MEM", kOrders, nullptr, &t));
    const std::string text = "[BAD.MEM]\r\nIx0=\"A\";\"Name\";\r\nIx1=\"B\";\"Nope\";\r\n";
    EXPECT_THROW(RebuildIndexes("BAD.MEM", text, MemPath("bad.mem"), t), EDBEngineError);
    t.IndexDefs().Update();
    ASSERT_EQ(t.IndexDefs().Count(), 2);
    EXPECT_EQ(t.IndexDefs().Items(0).Name, "ById");
    EXPECT_EQ(t.IndexDefs().Items(1).Name, "ByName");
}

TEST(CollectStructuresTest, SectionsAndErrorComments) {
    TTable t;
    ASSERT_TRUE(CreateTableFromDefinition(MemPath("one.mem"), "ORDERS.MEM", kOrders, nullptr, &t));
    t.Close();
    TStringList all = CollectStructures({MemPath("one.mem"), MemPath("missing.mem")}, false);
    ASSERT_GE(all.size(), 9u);
    EXPECT_EQ(all[0], "[ONE.MEM]");
    EXPECT_EQ(all[7], "");
    EXPECT_EQ(all[8], "");
    EXPECT_EQ(all[9], "#Error getting structure of missing.mem :");
    EXPECT_EQ(all.back(), "#");

    TStringList ix = CollectStructures({MemPath("one.mem")}, true);
    EXPECT_EQ(ix, (TStringList{"[ONE.MEM]", R"(Ix0="ById";"Id";PU)", R"(Ix1="ByName";"Name";C)", ""}));
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

// case.db: one Alpha field C, with the secondary index files case.x01 and case.y01.
TEST(ReindexTableTest, WithoutIndexLinesTheIndexFilesGo) {
    test::TTempDir dir;
    for (const char* n : {"case.db", "case.x01", "case.y01"}) dir.CopyFixture(std::string("paradoxdriver/") + n, n);
    dir.Touch("case.xlsx");
    EXPECT_TRUE(ReindexTable(dir.File("case.db"), "[CASE.DB]\r\nField00=\"C\";A;10\r\n", true));
    EXPECT_FALSE(dir.Exists("case.x01"));
    EXPECT_FALSE(dir.Exists("case.y01"));
    EXPECT_TRUE(dir.Exists("case.xlsx"));
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("case.db");
    t.Open();
    EXPECT_EQ(t.FieldCount(), 1);
}

TEST(ReindexTableTest, ProbeRefusesWhatCannotBeOpenedAsParadox) {
    test::TTempDir dir;
    dir.CopyFixture("infused-dbf/cp1251.dbf", "t.dbf");
    EXPECT_FALSE(ReindexTable(dir.File("missing.db"), "[MISSING.DB]\r\n", true));
    EXPECT_FALSE(ReindexTable(dir.File("t.dbf"), "[T.DBF]\r\n", true));
    EXPECT_FALSE(ReindexTable(dir.File("missing.db"), "[OTHER.DB]\r\n", false));
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

std::string ReadData(const std::string& name) {
    std::ifstream in(std::string(KORVEX_TEST_DATA_DIR) + "/structure/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every field kind a Paradox table holds, through a real table file and back. A formatted
// memo comes back as the Float its letter reads as; required flags come back from the table's
// validity file.
TEST(ParadoxRoundTripTest, EveryFieldKind) {
    test::TTempDir dir;
    const std::string text = ReadData("all_paradox.stx");
    ASSERT_TRUE(CreateTableFromDefinition(dir.File("all.db"), "ALL.DB", text, nullptr, nullptr));
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("all.db");
    TStringList lines{"[ALL.DB]"};
    WriteTableStructure(&t, lines);
    TStructureDefs written, read;
    ParseStructureDefinition("ALL.DB", text, written, nullptr, true);
    ParseStructureDefinition("ALL.DB", JoinDefinitionLines(lines), read, nullptr, true);
    ASSERT_EQ(read.FieldDefs.size(), written.FieldDefs.size());
    for (size_t i = 0; i < read.FieldDefs.size(); ++i) {
        const TFieldDef& w = written.FieldDefs[i];
        const TFieldDef& r = read.FieldDefs[i];
        EXPECT_EQ(r.Name, w.Name);
        EXPECT_EQ(r.DataType, w.DataType) << w.Name;
        EXPECT_EQ(r.Required, w.Required) << w.Name;
        if (w.Name != "Fmt") {
            EXPECT_EQ(r.Size, w.Size) << w.Name;
        }
    }
    EXPECT_EQ(read.IndexDefs, written.IndexDefs);
}

// A Paradox table whose .val links it to three others (tests/data/paradox/orders.val, laid
// out by scripts/make_orders_val.py): one referential-integrity line per link, after the
// index lines, and the required field marked R.
TEST(ParadoxRoundTripTest, IntegrityLinesFromTheValidityFile) {
    test::TTempDir dir;
    for (const char* name : {"orders.db", "orders.px", "orders.val"})
        std::filesystem::copy_file(std::string(KORVEX_TEST_DATA_DIR) + "/paradox/" + name, dir.File(name));
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("orders.db");
    TStringList lines;
    WriteTableStructure(&t, lines);
    const TStringList expected = {
        R"(Field00="Id";I;0;;"")",
        R"(Field01="Customer";I;0;R;"")",
        R"(Field02="Code";A;10;;"")",
        R"(Field03="Note";A;20;;"")",
        R"(Ix0="";"Id";PU)",
        R"(R01="OrdCust";D;"CUSTOMER.DB";M=C;D=R;2;1)",
        R"(R02="OrdCode";D;"CODES.DB";M=R;D=R;3;1)",
        R"(R03="ItemOrd";M;"ITEMS.DB";M=C;D=R;1;2)",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(WriteIntegrityLines(t, nullptr), 3);
    EXPECT_FALSE(t.Active());
}

}  // namespace
}  // namespace korvex
