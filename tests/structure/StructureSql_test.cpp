#include "structure/StructureSql.h"

#include <gtest/gtest.h>

#include "foundation/Errors.h"
#include "structure/StructerTables.h"

namespace korvex {
namespace {

struct SqlCase {
    const char* name;
    const char* definition;
    const char* sql;
};

const SqlCase kCases[] = {
    {"key first: the last column keeps its comma, an empty line before the key",
     "Field00=\"ID\";I;0;;\"\"\r\nField01=\"NAME\";A;20;;\"\"\r\nIx00=\"\";\"ID\";PU\r\n",
     "CREATE TABLE T (\r\n  ID INTEGER, \r\n  NAME CHAR (20), \r\n\r\n  PRIMARY KEY (ID)\r\n)\r\n"},
    {"no key: no comma after the last column",
     "Field00=\"ID\";I;0;;\"\"\r\nField01=\"NOTE\";M;10;;\"\"\r\n",
     "CREATE TABLE T (\r\n  ID INTEGER, \r\n  NOTE BLOB (10,1))\r\n"},
    {"indexes: ASC without Desc, fields split at ; and ,",
     "Field00=\"A\";S;0;;\"\"\r\nField01=\"B\";$;0;;\"\"\r\nIx00=\"\";\"A;B\";PU\r\nIx01=\"ByB\";\"B;A,A\";UD\r\nIx02=\"ByA\";\"A\";\r\n",
     "CREATE TABLE T (\r\n  A SMALLINT, \r\n  B MONEY, \r\n\r\n  PRIMARY KEY (A, B)\r\n);\r\n"
     "CREATE UNIQUE DESC INDEX ByB ON T (B,A,A);\r\nCREATE ASC INDEX ByA ON T (A)"},
    {"every kind with an SQL type",
     "Field00=\"F\";F;0+15;;\"\"\r\nField01=\"D\";D;0;;\"\"\r\nField02=\"T\";T;0;;\"\"\r\nField03=\"S\";!;0;;\"\"\r\n"
     "Field04=\"L\";B;0;;\"\"\r\nField05=\"Y\";*;8;;\"\"\r\nField06=\"P\";+;0;;\"\"\r\nField07=\"G\";G;10;;\"\"\r\n",
     "CREATE TABLE T (\r\n  F FLOAT (0), \r\n  D DATE, \r\n  T TIME, \r\n  S TIMESTAMP, \r\n  L BOOLEAN, \r\n"
     "  Y BYTES (8), \r\n  P AUTOINC, \r\n  G BLOB (10,5))\r\n"},
};

TEST(StructureSql, StatementsOfTheRows) {
    for (const SqlCase& c : kCases) {
        TStructerTables t;
        t.LoadDefinitionText(c.definition);
        t.Structure().SetRecNo(2);
        EXPECT_EQ(BuildCreateSql(t, "T"), c.sql) << c.name;
        EXPECT_EQ(t.Structure().RecNo(), 2) << c.name;  // the current row is kept
    }
}

TEST(StructureSql, KindWithoutSqlTypeIsNamed) {
    TStructerTables t;
    t.LoadDefinitionText("Field00=\"W\";W;0;;\"\"\r\n");
    try {
        BuildCreateSql(t, "T");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "This type of field (Word) is not supported!");
    }
}

TEST(StructureSql, ScriptSplitsOutsideQuotes) {
    EXPECT_EQ(SplitSqlScript("CREATE TABLE T (A CHAR (2));\r\n\r\nCREATE INDEX \"a;b\" ON T (A);  ;"),
              (std::vector<std::string>{"CREATE TABLE T (A CHAR (2))", "CREATE INDEX \"a;b\" ON T (A)"}));
}

}  // namespace
}  // namespace korvex
