#include "foundation/FileSwap.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>

#include "foundation/FileFaults.h"
#include "foundation/FileOps.h"
#include "foundation/OsError.h"
#include "support/FaultRun.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// A table "t.dbf" with a memo "t.dbt" is replaced by new files "t.dbf.new" and "t.dbt.new",
// and a work file "w" goes to a free name: the shape of a pack, and of a restructure's
// renames to a name of its own.
class FileSwapTest : public ::testing::Test {
protected:
    void SetUp() override { TFileFaults::Clear(); }
    void TearDown() override { TFileFaults::Clear(); }
    std::string P(const std::string& name) const { return (m_dir / name).string(); }
    void Put(const std::string& name, const std::string& text) const { std::ofstream(P(name), std::ios::binary) << text; }
    void MakeFiles() const {
        Put("t.dbf", "old table");
        Put("t.dbt", "old memo");
        Put("t.dbf.new", "new table!");
        Put("t.dbt.new", "new memo!");
        Put("w", "work");
    }
    void RunSwap() const {
        TFileSwap swap(P("t.dbf"));
        swap.Replace(P("t.dbt.new"), P("t.dbt"));
        swap.Replace(P("t.dbf.new"), P("t.dbf"));
        swap.Rename(P("w"), P("w.kept"));
        swap.Run();
    }
    // Every file of the folder with its text.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(m_dir)) {
            std::ifstream in(e.path(), std::ios::binary);
            files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }
    std::map<std::string, std::string> Before() const {
        return {{"t.dbf", "old table"}, {"t.dbt", "old memo"}, {"w", "work"}};
    }
    std::map<std::string, std::string> After() const {
        return {{"t.dbf", "new table!"}, {"t.dbt", "new memo!"}, {"w.kept", "work"}};
    }
    // Runs the swap in a child that ends right after its n-th rename; the child's status.
    int SwapKilledAfterRename(int64_t n) const {
        return test::RunUnderFault(test::KillAfterRename(n), [&] { RunSwap(); });
    }

    test::TTempDir m_temp;
    fs::path m_dir = m_temp.Path();
};

TEST_F(FileSwapTest, PutsTheNewFilesInPlaceAndLeavesNothingElse) {
    MakeFiles();
    RunSwap();
    EXPECT_EQ(Files(), After());
    // Journal, two kept files, their two removals' renames: 1 + 2 * 2 + 1.
    EXPECT_EQ(TFileFaults::Counted(TFileOp::Rename), 6);
}

// Whichever rename the process dies after, the next recovery leaves the old files or the
// new ones, never a mix; the new files being whole, it completes the swap once the journal
// is in place.
TEST_F(FileSwapTest, AProcessKilledAfterAnyRenameIsCompletedByTheNextRecovery) {
    for (int64_t n = 1; n <= 6; ++n) {
        SCOPED_TRACE("killed after rename " + std::to_string(n));
        MakeFiles();
        ASSERT_EQ(SwapKilledAfterRename(n), TFileFaults::kKilledStatus);
        RecoverFileSwap(P("t.dbf"));
        EXPECT_EQ(Files(), After());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
}

TEST_F(FileSwapTest, ARecoveryRollsBackWhenANewFileIsNotWhole) {
    MakeFiles();
    ASSERT_EQ(SwapKilledAfterRename(3), TFileFaults::kKilledStatus);  // the memo is in place
    Put("t.dbf.new", "torn");
    RecoverFileSwap(P("t.dbf"));
    EXPECT_EQ(Files(), Before());
}

// A rename that fails undoes the renames made before it, and the swap removes the new files.
TEST_F(FileSwapTest, AFailedRenameLeavesTheFilesAsTheyWere) {
    for (int64_t n = 1; n <= 6; ++n) {
        SCOPED_TRACE("rename " + std::to_string(n) + " fails");
        MakeFiles();
        bool failed = false;
        {
            TFileFaultGuard guard(test::FailRename(n, EACCES));
            try {
                RunSwap();
            } catch (const EOsError& e) {
                failed = true;
                EXPECT_EQ(e.Errno(), EACCES);
            }
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(Files(), Before());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
}

// A journal whose lines do not read is damaged: removed, the files left as they are.
TEST_F(FileSwapTest, ADamagedJournalIsOnlyRemoved) {
    for (const char* size : {"x", "", "99999999999999999999999"}) {
        SCOPED_TRACE(std::string("size field '") + size + "'");
        MakeFiles();
        Put("t.dbf.swap", std::string("KORVEX FILE SWAP 1\nR\t1\t") + size + "\tt.dbf.new\tt.dbf\nEND\n");
        EXPECT_NO_THROW(RecoverFileSwap(P("t.dbf")));
        auto expected = Before();
        expected["t.dbf.new"] = "new table!";
        expected["t.dbt.new"] = "new memo!";
        EXPECT_EQ(Files(), expected);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
}

// Opening a folder settles the swaps dead processes left there: only the journals are looked for.
TEST_F(FileSwapTest, RecoveringAFolderSettlesEveryJournalInIt) {
    MakeFiles();
    ASSERT_EQ(SwapKilledAfterRename(3), TFileFaults::kKilledStatus);
    Put("other.db.swap", "damaged");
    Put("t.dbf.swap.tmp", "left before the journal was in place");
    RecoverFolderSwaps(m_dir.string());
    auto expected = After();
    expected["t.dbf.swap.tmp"] = "left before the journal was in place";
    EXPECT_EQ(Files(), expected);
}

}  // namespace
}  // namespace korvex
