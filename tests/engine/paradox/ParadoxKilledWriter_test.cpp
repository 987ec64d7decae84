// A writer of a keyed table with a memo field and a secondary index, killed in a forked child
// at every second write of a run of shared inserts, as `/LOad` posts them: the
// next open for writing mends what it left, so the integrity check finds nothing, the table
// holds a prefix of the inserts, and pxlib reads it alike (through the .px too; every fifth
// trial, for time).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "ParadoxTestSupport.h"
#include "engine/paradox/ParadoxFile.h"
#include "foundation/FileFaults.h"
#include "engine/paradox/ParadoxFormat.h"

namespace korvex::test {
namespace {

constexpr int kLoaded = 40;
constexpr int kInserted = 9;

TRecord Row(int i) {
    // Keys in no order, so that inserts land inside blocks and split them.
    const int id = (i * 37) % 1000;
    TRecord r = {TValue::Integer(id), TValue::Text("name" + std::to_string(id % 97)), TValue()};
    if (i % 3 == 0) r[2] = TValue::Text(std::string(3000 + i, 'm'));  // a value in the .mb
    return r;
}

std::string CreateTable(const TScratchDir& dir) {
    const std::string path = dir.Path("load.db");
    TCreateTableOptions options;
    options.BlockSize = 1024;
    ParadoxTableFormat().Create(path,
                                {Field("ID", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 20),
                                 Field("Note", TFieldType::ftMemo, 11)},
                                {IndexDef("", "ID", {TIndexOption::ixPrimary})}, options);
    auto table = OpenPx(path, true);
    table->AddIndex(IndexDef("ByName", "Name"));
    for (int i = 0; i < kLoaded; ++i) table->InsertRecord(Row(i));
    return path;
}

// Inserts in a child killed at the write after the first `writes`; true when it was killed.
bool InsertKilledAfter(const std::string& path, int64_t writes) {
    const pid_t child = fork();
    if (child == 0) {
        try {
            auto table = OpenPx(path);
            TFileFaults::Plan(KillAtWriteAfter(writes));
            for (int i = kLoaded; i < kLoaded + kInserted; ++i) table->InsertRecord(Row(i));
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == TFileFaults::kKilledStatus;
}

// The IDs of the records in key order.
std::vector<int64_t> Ids(TTableDriver& table) {
    std::vector<int64_t> ids;
    for (const TRecord& r : AllRows(table)) ids.push_back(r[0].AsInteger());
    return ids;
}

std::vector<int64_t> ExpectedIds(int inserted) {
    std::vector<int64_t> ids;
    for (int i = 0; i < kLoaded + inserted; ++i) ids.push_back(Row(i)[0].AsInteger());
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(ParadoxKilledWriter, KilledAtEveryOtherWriteOfInsertsIsMendedByTheNextWriter) {
    int killed = 0;
    for (int64_t writes = 0;; writes += 2) {
        SCOPED_TRACE("killed after " + std::to_string(writes) + " writes");
        TScratchDir dir;
        const std::string path = CreateTable(dir);
        if (!InsertKilledAfter(path, writes)) break;
        ++killed;
        int inserted = 0;
        {
            auto table = OpenPx(path);
            const std::vector<int64_t> ids = Ids(*table);
            // A prefix of the inserts: those before the killed one, and that one at most.
            for (; inserted <= kInserted && ids != ExpectedIds(inserted); ++inserted) {
            }
            ASSERT_LE(inserted, kInserted) << "not a prefix of the inserts";
            table->InsertRecord(Row(kLoaded + kInserted));  // later writes keep no damage
        }
        EXPECT_EQ(CheckReport(path), "");
        if (writes % 10 == 0 && HavePxDump()) {
            const std::string dump = PxDump(path);
            EXPECT_EQ(MaskColumn(dump, 2), MaskColumn(EngineDump(path), 2));
            EXPECT_EQ(MaskColumn(PxDumpThroughIndex(path), 2), MaskColumn(dump, 2));
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(killed, kInserted * 2);
}

}  // namespace
}  // namespace korvex::test
