#include "foundation/FileUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TempDir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

class FileUtilTest : public ::testing::Test {
protected:
    void Touch(const std::string& name) { std::ofstream(m_dir / name) << "x"; }

    test::TTempDir m_temp;
    fs::path m_dir = m_temp.Path();
};

TEST_F(FileUtilTest, FindsCompanionWithoutRegardToCase) {
    Touch("ORDERS.DB");
    Touch("orders.px");
    const std::string table = (m_dir / "ORDERS.DB").string();
    EXPECT_EQ(CompanionPath(table, ".px"), (m_dir / "orders.px").string());
    EXPECT_EQ(FindFileNoCase(m_dir.string(), "Orders.Db"), (m_dir / "ORDERS.DB").string());
    EXPECT_FALSE(FindFileNoCase(m_dir.string(), "orders.mb").has_value());
}

TEST_F(FileUtilTest, MissingCompanionFollowsTheTablesCase) {
    EXPECT_EQ(CompanionPath((m_dir / "ORDERS.DB").string(), ".mb"), (m_dir / "ORDERS.MB").string());
    EXPECT_EQ(CompanionPath((m_dir / "orders.db").string(), ".MB"), (m_dir / "orders.mb").string());
}

TEST(FileUtilPaths, SplitsPaths) {
    struct Case { const char* path; const char* dir; const char* base; const char* stem; const char* ext; };
    const Case cases[] = {
        {"/data/orders.db", "/data", "orders.db", "orders", ".db"},
        {"orders", "", "orders", "orders", ""},
        {"a/b.c/d", "a/b.c", "d", "d", ""},
        {"/x/.hidden", "/x", ".hidden", ".hidden", ""},
        {"/x/t.tar.gz", "/x", "t.tar.gz", "t.tar", ".gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DirName(c.path), c.dir);
        EXPECT_EQ(BaseName(c.path), c.base);
        EXPECT_EQ(StemName(c.path), c.stem);
        EXPECT_EQ(Extension(c.path), c.ext);
    }
}

}  // namespace
}  // namespace korvex
