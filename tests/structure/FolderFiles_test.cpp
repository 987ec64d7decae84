#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "structure/FolderFiles.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

TEST(FilePatternTest, Matches) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"ORDERS.DB", "*.db", true},   {"orders.db", "*.DB", true},  {"orders.dbf", "*.db", false},
        {"a.db", "?.db", true},        {"ab.db", "?.db", false},     {"x", "*", true},
        {"ab.x01", "ab.x??", true},    {"abc", "a*c*", true},        {"", "*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesFilePattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST(ListFolderFilesTest, FindsFilesNotFolders) {
    test::TTempDir temp;
    const fs::path dir = temp.Path();
    fs::create_directories(dir / "sub.db");
    for (const char* name : {"B.DB", "a.db", "c.dbf", "x.txt"}) std::ofstream(dir / name) << "x";
    TStringList files{"kept"};
    EXPECT_TRUE(ListFolderFiles(dir.string(), "*.db", files));
    EXPECT_EQ(files, (TStringList{"kept", (dir / "B.DB").string(), (dir / "a.db").string()}));
    EXPECT_FALSE(ListFolderFiles(dir.string(), "*.none", files));
    EXPECT_FALSE(ListFolderFiles((dir / "missing").string(), "*", files));
}

}  // namespace
}  // namespace korvex
