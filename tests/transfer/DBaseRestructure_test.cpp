// Full rebuilds of dBASE tables: fields added, dropped and widened, the .mdx tags of the new
// structure, memo values kept; the result read back by python3-dbfread as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "engine/Table.h"
#include "engine/TableFormat.h"
#include "structure/StructureCompare.h"
#include "structure/TableFromDefinition.h"
#include "transfer/Restructure.h"
#include "TransferTables.h"
#include "support/CrossCheck.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

// NAME, NOTE and WHEN of every record as python3-dbfread reads them; nullopt when it is not
// installed.
std::optional<std::string> DbfreadColumns(const std::string& path) {
    const auto run = test::RunReader;
    std::string out;
    const bool installed = run("/usr/bin/python3 -c 'import dbfread' 2>/dev/null", out);
    if (!test::CrossCheckerPresent("python3-dbfread", installed)) return std::nullopt;
    const std::string command =
        "/usr/bin/python3 -c \"import dbfread\nfor r in dbfread.DBF('" + path +
        "', encoding='latin1'): print(r['NAME'], r['NOTE'], r['WHEN'], sep='|')\"";
    EXPECT_TRUE(run(command, out)) << command;
    return out;
}

std::string IndexNames(TTable& table) {
    table.IndexDefs().Update();
    std::string names;
    for (const auto& def : table.IndexDefs()) names += (names.empty() ? "" : ",") + def.Name;
    return names;
}

const char* const kTable =
    "[T.DBF]\r\n"
    "Field00=\"NAME\";A;20;;\"\"\r\n"
    "Field01=\"QTY\";I;0;;\"\"\r\n"
    "Field02=\"NOTE\";M;10;;\"\"\r\n"
    "Field03=\"WHEN\";D;0;;\"\"\r\n"
    "Ix0=\"BYNAME\";\"NAME\";\r\n"
    "Ix1=\"BYQTY\";\"QTY\";\r\n";

// NAME widened, QTY dropped (its tag still in the definition), EXTRA added with a tag.
const char* const kChanged =
    "[T.DBF]\r\n"
    "Field00=\"NAME\";A;30;;\"\"\r\n"
    "Field01=\"NOTE\";M;10;;\"\"\r\n"
    "Field02=\"WHEN\";D;0;;\"\"\r\n"
    "Field03=\"EXTRA\";A;5;;\"\"\r\n"
    "Ix0=\"BYNAME\";\"NAME\";\r\n"
    "Ix1=\"BYQTY\";\"QTY\";\r\n"
    "Ix2=\"BYEXTRA\";\"EXTRA\";\r\n";

TEST(DBaseRestructureTest, FieldsChangeTagsFollowMemosStay) {
    test::TTempDir dir;
    TTable t;
    ASSERT_TRUE(CreateTableFromDefinition(dir.File("t.dbf"), "T.DBF", kTable, nullptr, &t));
    t.Close();
    t.Open();
    for (int i = 0; i < 40; ++i) {
        t.Append();
        t.FieldByName("NAME").SetAsString("name " + std::to_string(40 - i));
        t.FieldByName("QTY").SetAsString(std::to_string(i));
        if (i % 3) t.FieldByName("NOTE").SetAsString(std::string(i * 37, static_cast<char>('a' + i % 26)));
        if (i % 2) t.FieldByName("WHEN").SetAsString(std::to_string(i % 28 + 1) + ".02.1999");
        t.Post();
    }
    t.Close();
    const auto before = DbfreadColumns(dir.File("t.dbf"));
    std::string kept;
    t.Open();
    for (t.First(); !t.Eof(); t.Next())
        kept += t.FieldByName("NAME").AsString() + "|" + t.FieldByName("NOTE").AsString() + "|" +
                t.FieldByName("WHEN").AsString() + "\n";
    t.Close();

    TStringList lost;
    const auto confirm = [&](TTable&, const TStringList& fields) {
        lost = fields;
        return true;
    };
    ASSERT_EQ(RestructureTable("T.DBF", kChanged, "", confirm, t), rsRestructured) << RestructureErrorText();
    EXPECT_EQ(lost, TStringList{"QTY"});
    EXPECT_EQ(RestructureErrorText(), "Index BYQTY was dropped with its field QTY.");
    EXPECT_EQ(IndexNames(t), "BYNAME,BYEXTRA");
    for (const char* name : {"NEW_t.dbf", "OLD_t.dbf", "NEW_t.mdx", "OLD_t.dbt"}) EXPECT_FALSE(dir.Exists(name)) << name;
    EXPECT_EQ(FindTableFormat(".dbf")->Check(dir.File("t.dbf"), {}), std::vector<std::string>{});

    t.Open();
    EXPECT_EQ(t.FieldByName("NAME").Size(), 30);
    EXPECT_EQ(t.FindField("QTY"), nullptr);
    std::string now;
    for (t.First(); !t.Eof(); t.Next()) {
        now += t.FieldByName("NAME").AsString() + "|" + t.FieldByName("NOTE").AsString() + "|" +
               t.FieldByName("WHEN").AsString() + "\n";
        EXPECT_TRUE(t.FieldByName("EXTRA").IsNull());
    }
    EXPECT_TRUE(now == kept) << "the kept fields changed";
    t.Close();
    t.SetIndexName("BYNAME");
    t.Open();
    t.First();
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "name 1");
    t.Close();
    if (before) {
        EXPECT_NE(before->find("name 40|"), std::string::npos);
        EXPECT_TRUE(*DbfreadColumns(dir.File("t.dbf")) == *before) << "dbfread reads other values";
    }
}

}  // namespace
}  // namespace korvex
