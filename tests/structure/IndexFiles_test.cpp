#include <gtest/gtest.h>

#include "foundation/Errors.h"
#include "structure/IndexFiles.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

TEST(IndexFilesTest, Extensions) {
    for (const char* ext : {".px", ".PX", ".X01", ".y0a", ".XG0", ".YG0"})
        EXPECT_TRUE(IsIndexFileExtension(ext)) << ext;
    for (const char* ext : {".xlsx", ".x1", ".x", ".y", ".yaml", ".pxx", ".db", ".mb", ".val", ""})
        EXPECT_FALSE(IsIndexFileExtension(ext)) << ext;
}

// Only the table's own index files go; a spreadsheet named like the table and the files of
// other tables stay.
TEST(IndexFilesTest, DeletesOnlyTheTablesIndexFiles) {
    test::TTempDir dir;
    const char* gone[] = {"T.PX", "t.x01", "T.Y01", "T.XG0", "t.yg0"};
    const char* kept[] = {"T.DB", "T.MB", "T.VAL", "T.xlsx", "T.yaml", "T.x1", "TT.PX", "T2.X01",
                          "OTHER.PX"};
    for (auto n : gone) dir.Touch(n);
    for (auto n : kept) dir.Touch(n);
    DeleteIndexFiles(dir.Path(), "T.DB");
    for (auto n : gone) EXPECT_FALSE(dir.Exists(n)) << n;
    for (auto n : kept) EXPECT_TRUE(dir.Exists(n)) << n;
}

TEST(IndexFilesTest, EmptyNameOrMissingFolderDoesNothing) {
    test::TTempDir dir;
    dir.Touch("T.PX");
    DeleteIndexFiles(dir.Path(), "");
    EXPECT_TRUE(dir.Exists("T.PX"));
    EXPECT_NO_THROW(DeleteIndexFiles(dir.File("missing"), "T.DB"));
}

TEST(TableFileExtensionTest, ByTypeThenByName) {
    struct Case {
        const char* path;
        const char* type;
        const char* name;
        const char* result;
    };
    const Case cases[] = {
        {"/d/T.DBF", "PARADOX", "T", "/d/T.db"},
        {"/d/T.DB", "PARADOX", "T", "/d/T.DB"},
        {"/d/T", "DBASE", "T", "/d/T.dbf"},
        {"/d/T.x", "", "T.abc", "/d/T.abc"},
        {"/d/T.x", "", "T", "/d/T.db"},
        {"/d/T.", "", "T.", "/d/T.db"},
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        SetTableFileExtension(path, c.type, c.name);
        EXPECT_EQ(path, c.result) << c.path << " " << c.type;
    }
}

}  // namespace
}  // namespace korvex
