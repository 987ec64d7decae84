// A writer killed at every write of a run of appends (the file layer's test double ends the
// forked child before that write, as kill -9 would): the keys of the records it did not touch
// are all still in the index it left, and the next open for writing mends what it left (the
// integrity check finds nothing, DBD::XBase walks every tag in key order). Also a post whose
// index write fails leaves the mark for the next open, and a live open's next post mends what
// a writer killed meanwhile left.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>

#include "DBaseTestUtil.h"
#include "engine/EngineError.h"
#include "engine/dbase/DBaseCheck.h"
#include "engine/dbase/DBaseCreate.h"
#include "engine/dbase/DBaseTable.h"
#include "foundation/FileFaults.h"
#include "foundation/LittleEndian.h"

namespace korvex {
namespace {

constexpr int kLoaded = 60;    // records in the table before the killed writer starts
constexpr int kAppended = 20;   // records the writer appends

TRecord Row(std::mt19937& rng) {
    // A 100-byte key holds 9 keys a block: appends split leaves and branches often.
    return {TValue::Text("name" + std::to_string(rng() % 100000)), TValue::Integer(static_cast<int64_t>(rng() % 5000))};
}

// The table every trial starts from, made once: two tags, the loaded records.
const test::TTempDir& BaseTable() {
    static const test::TTempDir dir;
    static const bool made = [] {
        const std::string path = dir.File("load.dbf");
        CreateDBaseTable(path, {test::NativeField("NAME", 'C', 100), test::NativeField("QTY", 'N', 0, 9)},
                         {{"BYNAME", "NAME", {}, "", ""}, {"BYQTY", "QTY", {TIndexOption::ixDescending}, "", ""}},
                         {});
        TDBaseTable table(path, {});
        std::mt19937 rng(7);
        for (int i = 0; i < kLoaded; ++i) table.InsertRecord(Row(rng));
        return true;
    }();
    (void)made;
    return dir;
}

std::string CopyBase(const test::TTempDir& to) {
    for (const char* name : {"load.dbf", "load.mdx"})
        std::filesystem::copy_file(BaseTable().File(name), to.File(name));
    return to.File("load.dbf");
}

// Appends in a child killed at the write after the first `writes`; true when it was killed.
bool AppendKilledAfter(const std::string& path, int64_t writes) {
    const pid_t child = fork();
    if (child == 0) {
        try {
            TDBaseTable table(path, {});
            std::mt19937 rng(11);
            TFileFaults::Plan(KillAtWriteAfter(writes));
            for (int i = 0; i < kAppended; ++i) table.InsertRecord(Row(rng));
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == TFileFaults::kKilledStatus;
}

std::string MdxOf(const std::string& path) { return std::filesystem::path(path).replace_extension(".mdx").string(); }

uint32_t HeaderCount(const std::string& path) {
    const std::string bytes = test::ReadAll(path);
    return GetLE32(bytes, 4);
}

// Before anyone mends it: every record the killed post did not write keeps its keys.
void ExpectOldKeysKept(const std::string& path) {
    const uint32_t count = HeaderCount(path);
    const TMdxIndex index(MdxOf(path), false);
    for (size_t t = 0; t < index.Tags().size(); ++t) {
        std::set<uint32_t> held;
        for (const TMdxEntry& e : index.ReadEntries(t)) held.insert(e.RecNo);
        for (uint32_t recNo = 1; recNo < count; ++recNo)
            ASSERT_TRUE(held.count(recNo)) << index.Tags()[t].Name << " lost record " << recNo;
    }
}

// After the next open for writing: sound, and the tags walked alike by DBD::XBase.
void ExpectMended(const std::string& path, bool crossCheck) {
    const uint32_t count = HeaderCount(path);
    {
        TDBaseTable table(path, {});
        EXPECT_EQ(table.RecordCount(), count);
    }
    EXPECT_EQ(test::ReadAll(path)[14], '\0') << "the unfinished-write mark stays";
    const std::vector<std::string> problems = CheckDBaseTable(path, {});
    EXPECT_TRUE(problems.empty()) << problems.front();
    if (!crossCheck) return;
    const TMdxIndex index(MdxOf(path), false);
    for (size_t t = 0; t < index.Tags().size(); ++t) {
        const auto perl = test::IndexOrderByPerl(index.Path(), index.Tags()[t].Name);
        if (!perl) return;
        std::vector<uint32_t> ours;
        for (const TMdxEntry& e : index.ReadEntries(t)) ours.push_back(e.RecNo);
        EXPECT_EQ(*perl, ours) << index.Tags()[t].Name;
        EXPECT_EQ(ours.size(), count);
    }
}

TEST(DBaseKilledWriter, KilledAtEveryWriteOfAppendsLosesNoKeyAndIsMended) {
    int killed = 0;
    // Every third write: an append writes about eight, so each place in it is met in turn.
    for (int64_t writes = 0;; writes += 3) {
        SCOPED_TRACE("killed after " + std::to_string(writes) + " writes");
        const test::TTempDir dir;
        const std::string path = CopyBase(dir);
        if (!AppendKilledAfter(path, writes)) break;  // the appends were done before the limit
        ++killed;
        ExpectOldKeysKept(path);
        ExpectMended(path, writes % 45 == 0);
        if (HasFatalFailure() || HasFailure()) break;
    }
    EXPECT_GT(killed, kAppended * 2);
}

TEST(DBaseKilledWriter, FailedIndexWriteLeavesTheMarkForTheNextOpen) {
    const test::TTempDir dir;
    const std::string path = CopyBase(dir);
    {
        TDBaseTable table(path, {});
        std::mt19937 rng(3);
        {
            TFileFaultGuard faults(WritesFailAfter(3));  // the mark, the record, the counts: the index fails
            EXPECT_THROW(table.InsertRecord(Row(rng)), EDBEngineError);
        }
        table.InsertRecord(Row(rng));  // a later post does not hide the damage
    }
    EXPECT_EQ(test::ReadAll(path)[14], '\x01');
    ExpectMended(path, true);
}

// A writer killed between the count and the index while another open of the table is live:
// that open's next post finds the mark, mends the index before it adds its own keys, and
// clears the mark only then (not leaving the killed writer's record out of the index for good).
TEST(DBaseKilledWriter, AnotherOpensNextPostMendsWhatAKilledWriterLeft) {
    const test::TTempDir dir;
    const std::string path = CopyBase(dir);
    TDBaseTable live(path, {});
    ASSERT_TRUE(AppendKilledAfter(path, 3));  // the mark, the record, the count: killed before the index
    ASSERT_EQ(test::ReadAll(path)[14], '\x01');
    std::mt19937 rng(5);
    live.InsertRecord(Row(rng));
    EXPECT_EQ(test::ReadAll(path)[14], '\0');
    EXPECT_EQ(HeaderCount(path), static_cast<uint32_t>(kLoaded + 2));
    const std::vector<std::string> problems = CheckDBaseTable(path, {});
    EXPECT_TRUE(problems.empty()) << problems.front();
}

}  // namespace
}  // namespace korvex
