#include "engine/Table.h"

#include <gtest/gtest.h>

#include "engine/EngineError.h"
#include "engine/MemTableFormat.h"
#include "engine/Session.h"

namespace korvex {
namespace {

// Tables of the in-memory format, so the table layer runs without files.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = "/memory/" + name;
        t.SetDatabaseName(folder);
        t.SetTableName("orders.mem");
        t.FieldDefs().Add("ID", TFieldType::ftAutoInc);
        t.FieldDefs().Add("CUSTOMER", TFieldType::ftString, 30);
        t.FieldDefs().Add("TOTAL", TFieldType::ftBCD, 2).Precision = 32;
        t.IndexDefs().Add("", "ID", {TIndexOption::ixPrimary});
        t.IndexDefs().Add("ByCustomer", "CUSTOMER", {TIndexOption::ixCaseInsensitive});
        t.CreateTable();
        t.FieldDefs().Clear();
        t.IndexDefs().Clear();
    }

    std::string folder;
    TTable t;
};

TEST_F(TableTest, FindsTheFormatByNameWithoutExtension) {
    TTable other;
    other.SetDatabaseName(folder + "/");
    other.SetTableName("ORDERS");
    EXPECT_EQ(other.TablePath(), folder + "/ORDERS.mem");
    EXPECT_EQ(other.Format().TableType, "MEMORY");
    other.Open();
    EXPECT_EQ(other.CursorProps().TableType, "MEMORY");
    EXPECT_EQ(other.FieldCount(), 3);

    TTable missing;
    missing.SetDatabaseName(folder);
    missing.SetTableName("nosuch");
    try {
        missing.Open();
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kErrFileNotFound);
    }
    EXPECT_FALSE(missing.Active());
}

TEST_F(TableTest, DefinitionsOfAClosedTable) {
    t.FieldDefs().Update();
    t.IndexDefs().Update();
    ASSERT_EQ(t.FieldDefs().Count(), 3);
    EXPECT_EQ(t.FieldDefs().Items(2).DataType, TFieldType::ftBCD);
    EXPECT_EQ(t.FieldDefs().Find("customer")->FieldNo, 2);
    EXPECT_NE(t.IndexDefs().Find("bycustomer"), nullptr);
    EXPECT_EQ(t.IndexDefs().FindForFields("id")->Name, "");
    EXPECT_FALSE(t.Active());
}

TEST_F(TableTest, IndexFieldNamesChoosesTheOrderAndKeepsTheRecord) {
    t.Open();
    for (const char* c : {"Zeta", "alpha", "Mike"}) t.AppendRecord({TValue(), TValue::Text(c), TValue::Text("1.50")});
    t.Locate("CUSTOMER", TValue::Text("Mike"));
    t.SetIndexFieldNames("customer");
    EXPECT_EQ(t.IndexName(), "");
    EXPECT_EQ(t.FieldByName("CUSTOMER").AsString(), "Mike");
    EXPECT_EQ(t.RecNo(), 2);
    t.First();
    EXPECT_EQ(t.FieldByName("CUSTOMER").AsString(), "alpha");
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 2);
    EXPECT_THROW(t.SetIndexFieldNames("TOTAL"), EDBEngineError);
    t.SetIndexName("");
    t.First();
    EXPECT_EQ(t.FieldByName("CUSTOMER").AsString(), "Zeta");
    EXPECT_EQ(t.FieldByName("TOTAL").AsString(), "1.50");
}

TEST_F(TableTest, TableOperations) {
    t.Open();
    t.AppendRecord({TValue(), TValue::Text("a")});
    EXPECT_THROW(t.DeleteTable(), EDBEngineError);  // open
    t.AddIndex("ByTotal", "TOTAL", {});
    EXPECT_NE(t.IndexDefs().Find("ByTotal"), nullptr);
    t.Close();
    t.DeleteIndex("ByTotal");
    t.RenameTable("invoices");
    EXPECT_EQ(t.TableName(), "invoices.mem");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.IndexDefs().Find("ByTotal"), nullptr);
    t.Close();
    t.EmptyTable();
    t.Open();
    EXPECT_TRUE(t.IsEmpty());
    t.Close();
    t.DeleteTable();
    EXPECT_THROW(t.Open(), EDBEngineError);
}

TEST_F(TableTest, ReadOnlyAndExclusiveOpens) {
    t.SetReadOnly(true);
    t.Open();
    EXPECT_FALSE(t.CanModify());
    EXPECT_THROW(t.Append(), EDBEngineError);
    t.Close();
    t.SetReadOnly(false);
    t.SetExclusive(true);
    t.Open();
    TTable second;
    second.SetDatabaseName(folder);
    second.SetTableName("orders");
    EXPECT_THROW(second.Open(), EDBEngineError);
    t.Close();
    second.Open();
    EXPECT_TRUE(second.Active());
}

TEST_F(TableTest, AliasesAndSessions) {
    Session().AddStandardAlias("WORK", folder);
    EXPECT_EQ(Session().GetAliasDriverName("work"), "STANDARD");
    EXPECT_EQ(Session().GetAliasParams("WORK").at("PATH"), folder);
    Session().AddAlias("SERVER", "INTRBASE", {{"server name", "db:/x"}});
    TTable byAlias;
    byAlias.SetDatabaseName("work");
    byAlias.SetTableName("orders");

    TSession priv;
    priv.SetSessionName("_memory_priv");
    priv.SetTag(0x7DFE77E3);
    priv.SetNetFileDir(folder);
    byAlias.SetSessionName("_memory_priv");
    EXPECT_THROW(byAlias.Open(), EDBEngineError);  // the session is not active yet
    priv.SetActive(true);
    EXPECT_EQ(FindSession("_MEMORY_PRIV"), &priv);
    byAlias.Open();
    EXPECT_EQ(priv.DataSetCount(), 1);
    byAlias.Close();
    EXPECT_EQ(priv.DataSetCount(), 0);

    TSession duplicate;
    EXPECT_THROW(duplicate.SetSessionName("_memory_priv"), EDBEngineError);
    EXPECT_THROW(duplicate.SetActive(true), EDBEngineError);  // no name

    TTable server;
    server.SetDatabaseName("SERVER");
    server.SetTableName("x");
    EXPECT_THROW(server.Open(), EDBEngineError);  // no PATH: not a folder of files
    Session().DeleteAlias("SERVER");
    Session().DeleteAlias("WORK");
    EXPECT_FALSE(Session().IsAlias("work"));
}

TEST(Session, PasswordsStayInTheSession) {
    TSession s;
    s.AddPassword("secret");
    s.AddPassword("secret");
    s.AddPassword("");
    EXPECT_EQ(s.Passwords(), std::vector<std::string>{"secret"});
    s.RemovePassword("secret");
    EXPECT_TRUE(s.Passwords().empty());
    EXPECT_EQ(Session().SessionName(), "Default");
    EXPECT_EQ(FindSession(""), &Session());
}

}  // namespace
}  // namespace korvex
