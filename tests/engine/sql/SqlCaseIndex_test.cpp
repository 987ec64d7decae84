// Equality on the field of a case-insensitive Paradox index (AREACODES' "ste" over State):
// the pass seeks in the index and reads the run of values equal ignoring case, and SQLite's
// own comparison keeps what the statement asks for.
#include <gtest/gtest.h>

#include <filesystem>

#include "SqlTestFolder.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

TEST(SqlCaseIndex, EqualityOnACaseInsensitiveIndexGivesWhatSqliteGives) {
    TSqlRealFolder folder;
    for (const char* ext : {"DB", "PX", "XG0", "YG0"}) {
        const std::string name = std::string("AREACODES.") + ext;
        fs::copy_file(std::string(KORVEX_FIXTURES_DIR) + "/paradoxdriver/" + name, folder.Path(name));
        fs::permissions(folder.Path(name), fs::perms::owner_write, fs::perm_options::add);
    }
    auto conn = folder.Connect();
    EXPECT_EQ(conn->Execute("insert into AREACODES (AC, State) values ('000', 'ak'), ('999', 'Ak'), ('001', 'al')"), 3);
    const struct { const char* Sql; const char* Rows; } cases[] = {
        {"select AC from AREACODES where State = 'AK'", "907"},
        {"select AC from AREACODES where State = 'ak'", "000"},
        {"select AC from AREACODES where State = 'aK' collate nocase order by AC", "000\n907\n999"},
        {"select count(*) from AREACODES where State = 'al' collate nocase", "6"},
        {"select count(*) from AREACODES where State = 'zz' collate nocase", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(QueryText(*conn, c.Sql), c.Rows) << c.Sql;
}

}  // namespace
}  // namespace korvex::test
