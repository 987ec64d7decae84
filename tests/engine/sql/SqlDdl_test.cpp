#include <gtest/gtest.h>

#include "SqlTestFolder.h"
#include "engine/sql/SqlDdl.h"
#include "engine/sql/SqlDdlParser.h"

namespace korvex::test {
namespace {

using FT = TFieldType;

using SqlDdl = TSqlFolderTest;

// The text the structure editor generates, line breaks and indents included.
const char* const kGenerated =
    "CREATE TABLE people (\r\n"
    "  ID AUTOINC, \r\n"
    "  NAME CHAR (30), \r\n"
    "  AGE SMALLINT, \r\n"
    "  SCORE INTEGER, \r\n"
    "  RATE FLOAT (0), \r\n"
    "  SALARY MONEY, \r\n"
    "  OK BOOLEAN, \r\n"
    "  BORN DATE, \r\n"
    "  WAKE TIME, \r\n"
    "  SEEN TIMESTAMP, \r\n"
    "  RAW BYTES (8), \r\n"
    "  NOTES BLOB (10,1), \r\n"
    "  PHOTO BLOB (0,5), \r\n"
    "\r\n"
    "  PRIMARY KEY (ID)\r\n"
    ")\r\n";

TEST_F(SqlDdl, CreateTableTakesTheGeneratedText) {
    conn->Execute(kGenerated);
    const auto& t = *TestTables().at(folder.Path("people.db"));
    const struct { const char* Name; FT Type; int Size; } want[] = {
        {"ID", FT::ftAutoInc, 0},   {"NAME", FT::ftString, 30}, {"AGE", FT::ftSmallint, 0},
        {"SCORE", FT::ftInteger, 0}, {"RATE", FT::ftFloat, 0},  {"SALARY", FT::ftCurrency, 0},
        {"OK", FT::ftBoolean, 0},   {"BORN", FT::ftDate, 0},    {"WAKE", FT::ftTime, 0},
        {"SEEN", FT::ftDateTime, 0}, {"RAW", FT::ftBytes, 8},   {"NOTES", FT::ftMemo, 10},
        {"PHOTO", FT::ftGraphic, 0}};
    ASSERT_EQ(t.Fields.size(), std::size(want));
    for (size_t i = 0; i < t.Fields.size(); ++i) {
        EXPECT_EQ(t.Fields[i].Name, want[i].Name);
        EXPECT_EQ(t.Fields[i].DataType, want[i].Type) << want[i].Name;
        EXPECT_EQ(t.Fields[i].Size, want[i].Size) << want[i].Name;
        EXPECT_EQ(t.Fields[i].FieldNo, static_cast<int>(i + 1));
    }
    ASSERT_EQ(t.Indexes.size(), 1u);
    EXPECT_EQ(t.Indexes[0].Fields, "ID");
    EXPECT_TRUE(t.Indexes[0].Options.Contains(TIndexOption::ixPrimary));
    conn->Execute("insert into people (NAME, BORN) values ('Ann', '2000-02-29')");
    EXPECT_EQ(QueryText(*conn, "select ID, NAME, BORN from people"), "1|Ann|2000-02-29");
}

TEST_F(SqlDdl, NumericTypesAndDbaseTables) {
    conn->Execute("create table \"prices.dbf\" (CODE varchar(6) not null, PRICE numeric(10,2), W float(8,3))");
    const auto& t = *TestTables().at(folder.Path("prices.dbf"));
    EXPECT_EQ(t.Fields[0].DataType, FT::ftString);
    EXPECT_TRUE(t.Fields[0].Required);
    EXPECT_EQ(t.Fields[1].DataType, FT::ftBCD);
    EXPECT_EQ(t.Fields[1].Precision, 10);
    EXPECT_EQ(t.Fields[1].Size, 2);
    EXPECT_EQ(t.Fields[2].Precision, 8);
    EXPECT_EQ(t.Fields[2].Size, 3);
}

TEST_F(SqlDdl, IndexesAreAddedAndDropped) {
    QueryText(*conn, "select count(*) from orders");  // the table is open in the connection
    conn->Execute("CREATE UNIQUE DESC INDEX ByNote ON orders (NOTE,CUSTNO)");
    conn->Execute("create index ByAmount on \"orders.db\" (AMOUNT)");
    auto& ix = folder.Orders->Indexes;
    ASSERT_EQ(ix.size(), 5u);
    EXPECT_EQ(ix[3].Name, "ByNote");
    EXPECT_EQ(ix[3].Fields, "NOTE;CUSTNO");
    EXPECT_TRUE(ix[3].Options.Contains(TIndexOption::ixUnique));
    EXPECT_TRUE(ix[3].Options.Contains(TIndexOption::ixDescending));
    conn->Execute("drop index orders.ByNote");
    conn->Execute("drop index \"orders.db\".PRIMARY");
    ASSERT_EQ(ix.size(), 3u);
    EXPECT_EQ(ix[0].Name, "ByCust");
    EXPECT_EQ(QueryText(*conn, "select count(*) from orders where CUSTNO = 10"), "2");
}

TEST_F(SqlDdl, DropTableRemovesIt) {
    QueryText(*conn, "select count(*) from customer");
    conn->Execute("drop table customer");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("CUSTOMER.DBF")));
    EXPECT_THROW(QueryText(*conn, "select count(*) from customer"), EDBEngineError);
}

struct TErrorCase {
    const char* Sql;
    const char* Message;
};

TEST_F(SqlDdl, RefusesWhatItCannotDo) {
    const TErrorCase cases[] = {
        {"create table orders (A integer)", "already exists"},
        {"create table t (A strange)", "Expected a field type for A"},
        {"create table t (A integer", "Expected \")\""},
        {"create index ix on nothere (A)", "Table not found: nothere"},
        {"drop table nothere", "Table not found"},
        {"alter table orders add X integer", "ALTER TABLE needs the restructure engine"},
        {"create view v as select 1", "Expected INDEX"},
    };
    for (const auto& c : cases) ExpectSqlError([&] { conn->Execute(c.Sql); }, c.Sql, c.Message);
}

// The restructure engine is above this library: a stand-in handler shows what reaches it.
TEST_F(SqlDdl, AlterTableHandsTheChangeToTheRestructureEngine) {
    std::vector<TSqlAlterRequest> seen;
    SetSqlAlterHandler([&](const TSqlAlterRequest& r) { seen.push_back(r); });
    struct TReset {
        ~TReset() { SetSqlAlterHandler({}); }
    } reset;
    folder.Orders->CodePage = 1250;
    EXPECT_EQ(QueryText(*conn, "select count(*) from orders"), "3");  // open in the connection
    conn->Execute("ALTER TABLE orders ADD Poznámka CHAR(10), DROP NOTE");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Path, folder.Path("orders.db"));
    ASSERT_EQ(seen[0].Add.size(), 1u);
    EXPECT_EQ(seen[0].Add[0].Name, "Pozn\xE1mka");  // in the table's code page
    EXPECT_EQ(seen[0].Add[0].DataType, FT::ftString);
    EXPECT_EQ(seen[0].Add[0].Size, 10);
    EXPECT_EQ(seen[0].Drop, std::vector<std::string>{"NOTE"});
    EXPECT_EQ(QueryText(*conn, "select count(*) from orders"), "3");  // attached again
    ExpectSqlError([&] { conn->Execute("alter table nothere drop X"); }, "alter table nothere drop X", "Table not found");
}

TEST(SqlDdlParser, ReadsTheStatementKinds) {
    const auto alter = std::get<TSqlAlterTable>(ParseDdl("ALTER TABLE t ADD X CHAR(3), DROP Y"));
    EXPECT_EQ(alter.Add.at(0).Name, "X");
    EXPECT_EQ(alter.Drop.at(0), "Y");
    EXPECT_EQ(std::get<TSqlDropIndex>(ParseDdl("drop index :A:t.dbf.ix;")).Table, ":A:t.dbf");
    EXPECT_EQ(std::get<TSqlCreateTable>(ParseDdl("create table x (A int primary key, B date)")).Key,
              std::vector<std::string>{"A"});
}

}  // namespace
}  // namespace korvex::test
