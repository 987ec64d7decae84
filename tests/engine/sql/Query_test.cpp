#include "engine/sql/Query.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Field.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Real table files written and read by the built-in drivers.
class QueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Exec("create table \"people.dbf\" (ID integer, NAME char(20), BORN date)");
        Exec("insert into people (ID, NAME, BORN) values (1, 'Ann', '1990-05-01'), (2, 'Bob', '3/4/1985')");
    }

    void Exec(const std::string& sql) {
        TQuery q;
        q.SetDatabaseName(dir.string());
        q.SetSQL(sql);
        q.ExecSQL();
    }

    test::TTempDir temp;
    fs::path dir = temp.Path();
};

TEST_F(QueryTest, OpensAResultAsADataset) {
    TQuery q;
    q.SetDatabaseName(dir.string());
    q.SetSQL("select NAME, BORN from PEOPLE where BORN < '1/1/1990'");
    q.Open();
    ASSERT_EQ(q.FieldCount(), 2);
    EXPECT_EQ(q.Fields(1).DataType(), TFieldType::ftDate);
    EXPECT_EQ(q.FieldByName("NAME").AsString(), "Bob");
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_FALSE(q.CanModify());
    EXPECT_THROW(q.Edit(), EDBEngineError);
    q.SetSQL("select count(*) as N from people");  // closes the result
    EXPECT_FALSE(q.Active());
    q.Open();
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 2);
}

TEST_F(QueryTest, LiveResultEditsTheTable) {
    TQuery q;
    q.SetDatabaseName(dir.string());
    q.SetRequestLive(true);
    q.SetSQL("select * from people where ID = 2");
    q.Open();
    ASSERT_TRUE(q.CanModify());
    q.Edit();
    q.FieldByName("NAME").SetAsString("Robert");
    q.Post();
    q.Append();
    q.FieldByName("ID").SetAsInteger(3);
    q.FieldByName("NAME").SetAsString("Cy");
    q.Post();
    q.Close();

    TTable t;
    t.SetDatabaseName(dir.string());
    t.SetTableName("people.dbf");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_TRUE(t.Locate("NAME", TValue::Text("Robert")));
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 2);
}

TEST_F(QueryTest, AliasesAndRowsAffected) {
    Session().AddStandardAlias("QUERYTEST", dir.string());
    TQuery q;
    q.SetDatabaseName("QUERYTEST");
    q.SetSQL("update people set NAME = upper(NAME)");
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 2);
    q.SetDatabaseName("");
    q.SetSQL("select NAME from :QUERYTEST:people order by ID");
    q.Open();
    EXPECT_EQ(q.FieldByName("NAME").AsString(), "ANN");
    q.Close();
    Session().DeleteAlias("QUERYTEST");
}

TEST_F(QueryTest, ErrorsKeepTheQueryClosed) {
    TQuery q;
    q.SetDatabaseName(dir.string());
    q.SetSQL("select NOPE from people");
    EXPECT_THROW(q.Open(), EDBEngineError);
    EXPECT_FALSE(q.Active());
    q.SetDatabaseName((dir / "missing").string());
    EXPECT_THROW(q.Open(), EDBEngineError);
}

}  // namespace
}  // namespace korvex
