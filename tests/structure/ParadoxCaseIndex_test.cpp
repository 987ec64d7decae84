// Structure text of Paradox tables with case-insensitive and unique indexes: AREACODES' "ste"
// reads with option C, and definitions with C and U indexes make tables whose text reads back
// the same.
#include <gtest/gtest.h>

#include "TempDir.h"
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

TEST(ParadoxCaseIndexStructure, DefinitionWithCaseInsensitiveIndexesReadsBack) {
    test::TTempDir dir;
    const std::string text =
        "[T.DB]\r\n"
        "Field00=\"ID\";I;0;;\"\"\r\n"
        "Field01=\"Name\";A;20;;\"\"\r\n"
        "Ix0=\"\";\"ID\";PU\r\n"
        "Ix1=\"Name\";\"Name\";C\r\n"
        "Ix2=\"Down\";\"Name;ID\";DC\r\n";
    ASSERT_TRUE(CreateTableFromDefinition(dir.File("t.db"), "T.DB", text, nullptr, nullptr));
    const TStringList lines = StructureOf(dir.Path(), "t.db", "[T.DB]");
    EXPECT_EQ(TStringList(lines.end() - 3, lines.end()),
              (TStringList{R"(Ix0="";"ID";PU)", R"(Ix1="Name";"Name";C)", R"(Ix2="Down";"Name;ID";DC)"}));
}

// Unique indexes (the definition makes the table level 7 for them) read back with U, in the
// order of the option letters.
TEST(ParadoxCaseIndexStructure, DefinitionWithUniqueIndexesReadsBack) {
    test::TTempDir dir;
    const std::string text =
        "[T.DB]\r\n"
        "Field00=\"ID\";I;0;;\"\"\r\n"
        "Field01=\"Name\";A;20;;\"\"\r\n"
        "Ix0=\"\";\"ID\";PU\r\n"
        "Ix1=\"Once\";\"Name\";U\r\n"
        "Ix2=\"Down\";\"Name;ID\";CDU\r\n";
    ASSERT_TRUE(CreateTableFromDefinition(dir.File("t.db"), "T.DB", text, nullptr, nullptr));
    const TStringList lines = StructureOf(dir.Path(), "t.db", "[T.DB]");
    EXPECT_EQ(TStringList(lines.end() - 3, lines.end()),
              (TStringList{R"(Ix0="";"ID";PU)", R"(Ix1="Once";"Name";U)", R"(Ix2="Down";"Name;ID";UDC)"}));
}

}  // namespace
}  // namespace korvex
