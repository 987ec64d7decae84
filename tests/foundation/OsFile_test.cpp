#include "foundation/OsFile.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

#include "foundation/OsError.h"
#include "support/FaultRun.h"
#include "support/TempDir.h"
#include "foundation/FileFaults.h"
#include "foundation/FileOps.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

class OsFileTest : public ::testing::Test {
protected:
    void TearDown() override { TFileFaults::Clear(); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    std::string Make(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test::TTempDir m_temp;
    fs::path m_dir = m_temp.Path();
};

TEST_F(OsFileTest, ReadsWritesAndTruncatesAtOffsets) {
    TOsFile f(Path("a.bin"), TOsFile::TMode::Create);
    f.WriteAt(4, "wxyz", 4);
    EXPECT_EQ(f.Size(), 8u);
    char buf[8] = {};
    EXPECT_EQ(f.ReadAt(2, buf, 8), 6u);  // short only at the end of the file
    EXPECT_EQ(std::string(buf + 2, 4), "wxyz");
    f.Truncate(5);
    f.Sync();
    EXPECT_EQ(Read(Path("a.bin")), std::string("\0\0\0\0w", 5));
}

TEST_F(OsFileTest, FailuresCarryTheSystemsErrorAndTheFile) {
    Make("there", "x");
    struct TCase {
        std::string Name;
        TOsFile::TMode Mode;
        int Errno;
    } cases[] = {{"missing", TOsFile::TMode::Read, ENOENT}, {"there", TOsFile::TMode::Create, EEXIST}};
    for (const TCase& c : cases) {
        try {
            TOsFile f(Path(c.Name), c.Mode);
            ADD_FAILURE() << c.Name << " opened";
        } catch (const EOsError& e) {
            EXPECT_EQ(e.Errno(), c.Errno) << c.Name;
            EXPECT_EQ(e.Path(), Path(c.Name));
        }
    }
    TOsFile ro(Path("there"), TOsFile::TMode::Read);
    EXPECT_THROW(ro.WriteAt(0, "y", 1), EOsError);
    EXPECT_EQ(Read(Path("there")), "x");
}

TEST_F(OsFileTest, WholeFileLocksConflictBetweenOpensOfOneProcess) {
    const std::string path = Make("t", "data");
    TOsFile a(path, TOsFile::TMode::ReadWrite), b(path, TOsFile::TMode::ReadWrite);
    ASSERT_TRUE(a.TryLock(false));
    EXPECT_TRUE(b.TryLock(false));
    EXPECT_FALSE(b.TryLock(true));
    a.Close();
    EXPECT_TRUE(b.TryLock(true));
}

// Classic fcntl locks belong to the process and go when any of its descriptors of the file
// closes; ours belong to the open and stay until it closes.
TEST_F(OsFileTest, ByteRangeLocksSurviveAnotherDescriptorClosing) {
    const std::string path = Make("t", "data");
    TOsFile holder(path, TOsFile::TMode::ReadWrite);
    ASSERT_TRUE(holder.LockRange(4, 1, true, false));
    { TOsFile other(path, TOsFile::TMode::Read); }  // opened and closed beside the lock
    TOsFile second(path, TOsFile::TMode::ReadWrite);
    EXPECT_FALSE(second.LockRange(4, 1, true, false));
    EXPECT_TRUE(second.LockRange(5, 1, true, false));
    EXPECT_TRUE(second.RangeLockedByAnyone(0, 0));
    const int child = test::RunUnderFault(TFileFault{}, [&] {
        TOsFile mine(path, TOsFile::TMode::ReadWrite);
        ::_exit(mine.LockRange(4, 1, true, false) ? 3 : 2);
    });
    EXPECT_EQ(child, 2);  // another process sees the lock too
    holder.UnlockRange(4, 1);
    EXPECT_TRUE(second.LockRange(4, 1, true, false));
}

TEST_F(OsFileTest, RenameReplacesAndTheFolderSyncs) {
    const std::string from = Make("new", "new"), to = Make("old", "old");
    RenameFile(from, to);
    SyncFolderOf(to);
    EXPECT_EQ(Read(to), "new");
    EXPECT_FALSE(FileExists(from));
    EXPECT_TRUE(RemoveFile(to));
    EXPECT_FALSE(RemoveFile(to));
}

// The test double: the n-th write, sync or rename fails with the planned error and is not
// done; the ones before and (unless sticky) after go through.
TEST_F(OsFileTest, TheDoubleFailsTheNthOperation) {
    static const char kBytes[] = "abc";
    struct TCase {
        TFileOp Op;
        bool Sticky;
        std::vector<bool> Done;  // three operations in a row
    } cases[] = {{TFileOp::Write, false, {true, false, true}},
                 {TFileOp::Write, true, {true, false, false}},
                 {TFileOp::Sync, false, {true, false, true}},
                 {TFileOp::Rename, false, {true, false, true}}};
    for (const TCase& c : cases) {
        TFileFault fault;
        fault.Op = c.Op;
        fault.Nth = 2;
        fault.Error = ENOSPC;
        fault.Sticky = c.Sticky;
        TFileFaultGuard guard(fault);
        TOsFile f(Path("w" + std::to_string(int(c.Op))), TOsFile::TMode::Replace);
        for (int i = 0; i < 3; ++i) {
            const std::string name = Make("r" + std::to_string(i), "r");
            bool done = true;
            try {
                if (c.Op == TFileOp::Write) f.WriteAt(i, &kBytes[i], 1);
                if (c.Op == TFileOp::Sync) f.Sync();
                if (c.Op == TFileOp::Rename) RenameFile(name, name + ".moved");
            } catch (const EOsError& e) {
                EXPECT_EQ(e.Errno(), ENOSPC);
                done = false;
            }
            EXPECT_EQ(done, c.Done[i]) << "op " << int(c.Op) << " #" << i + 1;
            if (c.Op == TFileOp::Rename) {
                EXPECT_EQ(FileExists(name + ".moved"), done);
            }
        }
        if (c.Op == TFileOp::Write) {
            EXPECT_EQ(Read(f.Path()), c.Sticky ? std::string("a") : std::string("a\0c", 3));
        }
        EXPECT_EQ(TFileFaults::Counted(c.Op), 3);
    }
}

TEST_F(OsFileTest, TheDoubleEndsTheProcessRightAfterTheNthRename) {
    for (int i = 0; i < 3; ++i) Make("f" + std::to_string(i), "x");
    const int status = test::RunUnderFault(test::KillAfterRename(2), [&] {
        for (int i = 0; i < 3; ++i) RenameFile(Path("f" + std::to_string(i)), Path("g" + std::to_string(i)));
    });
    EXPECT_EQ(status, TFileFaults::kKilledStatus);
    EXPECT_TRUE(FileExists(Path("g0")));
    EXPECT_TRUE(FileExists(Path("g1")));
    EXPECT_TRUE(FileExists(Path("f2")));
}

}  // namespace
}  // namespace korvex
