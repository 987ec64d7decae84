// ALTER TABLE through SQL on real Paradox and dBASE files: the records stay, the fields change.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "engine/EngineError.h"
#include "engine/dbase/DBaseFormat.h"
#include "engine/paradox/ParadoxFormat.h"
#include "engine/sql/SqlConnection.h"
#include "transfer/SqlAlterTable.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

std::string Rows(TSqlConnection& c, const std::string& sql) {
    TSqlStatement stmt = c.Prepare(sql);
    std::string out;
    while (stmt.Step()) {
        if (!out.empty()) out += "\n";
        for (int i = 0; i < stmt.ColumnCount(); ++i) {
            const auto* text = sqlite3_column_text(stmt.Handle(), i);
            out += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
    }
    return out;
}

class SqlAlterTable : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        InstallSqlAlterTable();
        conn = std::make_unique<TSqlConnection>(TSqlTableResolver(dir.Path(), {ParadoxTableFormat(), DBaseTableFormat()}));
        conn->Execute("create table " + Name() + " (ID INTEGER, NAME CHAR(10), NOTE CHAR(10)" +
                      (IsDbase() ? ")" : ", PRIMARY KEY (ID))"));
        conn->Execute("insert into " + Name() + " (ID, NAME, NOTE) values (1, 'one', 'a'), (2, 'two', 'b'), (3, 'three', 'c')");
    }
    std::string Name() const { return std::string("\"") + GetParam() + "\""; }
    bool IsDbase() const { return std::string(GetParam()).ends_with(".dbf"); }

    test::TTempDir dir;
    std::unique_ptr<TSqlConnection> conn;
};

TEST_P(SqlAlterTable, AddAndDropKeepTheRecords) {
    EXPECT_EQ(Rows(*conn, "select NAME from " + Name() + " order by NAME"), "one\nthree\ntwo");
    if (IsDbase()) conn->Execute("create index ByName on " + Name() + " (NAME)");
    conn->Execute("ALTER TABLE " + Name() + " ADD AMOUNT NUMERIC(8,2), ADD SEEN DATE, DROP NOTE");
    EXPECT_EQ(Rows(*conn, "select * from " + Name() + " order by NAME").find("NOTE"), std::string::npos);
    EXPECT_EQ(Rows(*conn, "select NAME, AMOUNT, SEEN from " + Name() + " order by NAME"),
              "one|NULL|NULL\nthree|NULL|NULL\ntwo|NULL|NULL");
    conn->Execute("update " + Name() + " set AMOUNT = 12.5, SEEN = '2024-03-01' where NAME = 'two'");
    EXPECT_EQ(Rows(*conn, "select NAME, AMOUNT, SEEN from " + Name() + " where AMOUNT > 1"), "two|12.5|2024-03-01");
    EXPECT_THROW(Rows(*conn, "select NOTE from " + Name()), EDBEngineError);
    for (const char* left : {"NEW_", "OLD_"}) EXPECT_FALSE(dir.Exists(left + std::string(GetParam())));
    // The indexes come along: the primary key, and the dBASE table's own index.
    const TTableFormat format = IsDbase() ? DBaseTableFormat() : ParadoxTableFormat();
    const auto indexes = format.Open(dir.File(GetParam()), {})->IndexDefs();
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_EQ(indexes[0].Fields, IsDbase() ? "NAME" : "ID");
}

TEST_P(SqlAlterTable, RefusalsLeaveTheTableAsItWas) {
    struct TCase {
        std::string Sql;
        const char* Message;
    };
    std::vector<TCase> cases = {
        {"alter table " + Name() + " drop MISSING", "Field not found: MISSING"},
        {"alter table " + Name() + " add NAME char(3)", "Field already exists: NAME"},
        {"alter table " + Name() + " frobnicate X", "ADD or DROP"},
    };
    if (IsDbase()) {
        conn->Execute("create index ByNote on " + Name() + " (NOTE)");
        cases.push_back({"alter table " + Name() + " drop NOTE", "used by index BYNOTE; drop the index first"});
    } else {
        cases.push_back({"alter table " + Name() + " drop ID", "used by the primary index; drop the index first"});
    }
    for (const auto& c : cases) {
        try {
            conn->Execute(c.Sql);
            ADD_FAILURE() << "no error for " << c.Sql;
        } catch (const EDBEngineError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Sql), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(Rows(*conn, "select NAME, NOTE from " + Name() + " order by NAME"), "one|a\nthree|c\ntwo|b");
}

INSTANTIATE_TEST_SUITE_P(Formats, SqlAlterTable, ::testing::Values("t.db", "t.dbf"));

}  // namespace
}  // namespace korvex
