#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/TextScan.h"
#include "query/StatementSplit.h"

namespace korvex {
namespace {

using TList = std::vector<std::string>;

TEST(SplitStatementsTest, Cases) {
    struct Case {
        const char* text;
        TList statements;
    };
    const Case cases[] = {
        {"select 1", {"select 1"}},
        {"  \r\n", {}},
        {"select 1;\r\n\tupdate t set a=1;", {"select 1", "update t set a=1"}},
        {"select 1;;  ;\n select 2", {"select 1", "select 2"}},
        {"select ';' from t; x", {"select ';' from t", "x"}},
        {"select \"a;b\" from t", {"select \"a;b\" from t"}},
        {"select 'it''s;' ; b", {"select 'it''s;'", "b"}},
        {"insert into t values (1, ';', [x;y], {z;})", {"insert into t values (1, ';', [x;y], {z;})"}},
        {"f((a;b);c); d", {"f((a;b);c)", "d"}},
        {"/* a; b */ select 1; -- c; d\nselect 2", {"/* a; b */ select 1", "-- c; d\nselect 2"}},
        // A bracket or a quote inside quoted text inside brackets does not count.
        {"insert into t values ('(', 'C:\\', \")\"); select 3", {"insert into t values ('(', 'C:\\', \")\")", "select 3"}},
        // A backslash between brackets takes the next byte with it.
        {"f(a\\)b); c", {"f(a\\)b)", "c"}},
        // Statements of comments only are empty ones.
        {"select 1; -- the end", {"select 1"}},
        {"select 1; /* x */ ;", {"select 1"}},
        // A closer without an opener is an ordinary character.
        {"select ) ; x", {"select )", "x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitStatements(c.text), c.statements) << c.text;
}

TEST(SplitStatementsTest, UnclosedGivesMissingMessage) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"select (a; b", "Missing ) in \"select (a; b\""},
        {"select [a", "Missing ] in \"select [a\""},
        {"f({a)", "Missing } in \"f({a)\""},
        {"select 1; select 'ab", "Missing ' in \"select 'ab\""},  // the text left to split
        {"select \"ab", "Missing \" in \"select \"ab\""},
        {"select 1 /* open", "Missing */ in \"select 1 /* open\""},
        {"f('(')  (x", "Missing ) in \"f('(')  (x\""},
        {"f(a\\)", "Missing ) in \"f(a\\)\""},
    };
    for (const auto& c : cases) {
        try {
            SplitStatements(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const ETextError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(NextStatementTest, LeavesRestAfterSeparatorAndBlanks) {
    std::string rest = "select 1;\r\n  \tupdate t set a = 1";
    std::string statement;
    ASSERT_TRUE(NextStatement(rest, statement));
    EXPECT_EQ(statement, "select 1");
    EXPECT_EQ(rest, "update t set a = 1");
    ASSERT_TRUE(NextStatement(rest, statement));
    EXPECT_EQ(rest, "");
    EXPECT_FALSE(NextStatement(rest, statement));
    rest = "a; 'b";
    EXPECT_TRUE(NextStatement(rest, statement));
    EXPECT_THROW(NextStatement(rest, statement), ETextError);
    EXPECT_EQ(rest, "'b");
}

TEST(ClassifyStatementTest, Cases) {
    struct Case {
        const char* text;
        TStatementKind kind;
    };
    const Case cases[] = {
        {"select * from t", TStatementKind::Open},
        {"  SELECT 1", TStatementKind::Open},
        {"Update t set a=1", TStatementKind::Execute},
        {"DELETE from t", TStatementKind::Execute},
        {"insert into t values (1)", TStatementKind::Execute},
        {"alter table t add x char(2)", TStatementKind::Execute},
        {"create table t (a integer)", TStatementKind::Execute},
        {"/* title */\r\nselect * from t", TStatementKind::Open},
        {"/* a */ /* b */ delete from t", TStatementKind::Execute},
        {"-- note\nupdate t set a=1", TStatementKind::Execute},
        {"/* never closed select", TStatementKind::Unknown},
        {"with x as (select 1) select * from x", TStatementKind::Unknown},
        {"drop table t", TStatementKind::Unknown},
        {"", TStatementKind::Unknown},
        {"/* only */", TStatementKind::Unknown},
        {"selected", TStatementKind::Open},  // compared on the keyword's own letters
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyStatement(c.text), c.kind) << c.text;
}

TEST(StripExtensionTest, Cases) {
    const std::pair<const char*, const char*> cases[] = {
        {"orders.db", "orders"}, {"ORDERS.DBF", "ORDERS"}, {"a.b.dbf", "a.b"},
        {"noext", "noext"},      {"x.abcde", "x"},         {"x.abcdef", "x.abcdef"},
        {".db", ""},             {"", ""},
    };
    for (const auto& [name, stripped] : cases) EXPECT_EQ(StripExtension(name), stripped) << name;
}

}  // namespace
}  // namespace korvex
