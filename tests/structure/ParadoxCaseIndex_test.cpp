// Structure text of Paradox tables with case-insensitive and unique indexes: AREACODES' "ste"
// reads with option C, and definitions with C and U indexes make tables whose text reads back
// the same.
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "engine/Table.h"
#include "structure/TableFromDefinition.h"
#include "structure/TableStructure.h"

namespace korvex {
namespace {

TStringList StructureOf(const std::string& folder, const std::string& table, const std::string& section) {
    TTable t;
    t.SetDatabaseName(folder);
    t.SetTableName(table);
    TStringList lines{section};
    EXPECT_TRUE(WriteTableStructure(&t, lines));
    return lines;
}

TEST(ParadoxCaseIndexStructure, AreaCodesIndexReadsWithOptionC) {
    test::TTempDir dir;
    for (const char* ext : {"DB", "PX", "XG0", "YG0"})
        dir.CopyFixture(std::string("paradoxdriver/AREACODES.") + ext, std::string("AREACODES.") + ext);
    const TStringList lines = StructureOf(dir.Path(), "AREACODES.DB", "[AREACODES.DB]");
    EXPECT_EQ(TStringList(lines.end() - 2, lines.end()),
              (TStringList{R"(Ix0="";"AC";PU)", R"(Ix1="ste";"State";C)"}));
}

// Each definition's secondary indexes read back as written, their option letters in the
// order P, U, D, E, C (unique ones make the table level 7).
TEST(ParadoxCaseIndexStructure, DefinitionsWithCaseInsensitiveAndUniqueIndexesReadBack) {
    const struct {
        std::string Indexes;  // the definition's lines after the key
        TStringList ReadBack;
    } cases[] = {
        {"Ix1=\"Name\";\"Name\";C\r\nIx2=\"Down\";\"Name;ID\";DC\r\n",
         {R"(Ix1="Name";"Name";C)", R"(Ix2="Down";"Name;ID";DC)"}},
        {"Ix1=\"Once\";\"Name\";U\r\nIx2=\"Down\";\"Name;ID\";CDU\r\n",
         {R"(Ix1="Once";"Name";U)", R"(Ix2="Down";"Name;ID";UDC)"}},
    };
    for (const auto& c : cases) {
        test::TTempDir dir;
        const std::string text = "[T.DB]\r\nField00=\"ID\";I;0;;\"\"\r\nField01=\"Name\";A;20;;\"\"\r\nIx0=\"\";\"ID\";PU\r\n" + c.Indexes;
        ASSERT_TRUE(CreateTableFromDefinition(dir.File("t.db"), "T.DB", text, nullptr, nullptr)) << c.Indexes;
        const TStringList lines = StructureOf(dir.Path(), "t.db", "[T.DB]");
        TStringList expected{R"(Ix0="";"ID";PU)"};
        expected.insert(expected.end(), c.ReadBack.begin(), c.ReadBack.end());
        EXPECT_EQ(TStringList(lines.end() - 3, lines.end()), expected) << c.Indexes;
    }
}

}  // namespace
}  // namespace korvex
