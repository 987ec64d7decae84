// A CSV import into a keyed Paradox table with a memo field and a secondary index, opened
// shared as the batch load opens it, while the disk fills up: from the n-th write of the blob
// file on, every one fails with ENOSPC, for every n. The import stops at the first failure and says so, the counts add up,
// the table keeps a prefix of the input (records needing blob space are not skipped while
// later ones go in), no temporary file is left, and once the next open for writing has mended
// what the failure left, the integrity check finds nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/Table.h"
#include "engine/TableFormat.h"
#include "foundation/FileFaults.h"
#include "transfer/CsvImport.h"
#include "../engine/paradox/ParadoxTestSupport.h"

namespace korvex {
namespace {

constexpr int kLines = 12;

int IdOf(int line) { return (line * 37) % 100; }

std::string Csv() {
    std::string csv = "ID;Name;Note\r\n";
    for (int i = 0; i < kLines; ++i) {
        const std::string note = i % 3 == 1 ? std::string(3000, 'm') : "short";  // every third in the .mb
        csv += std::to_string(IdOf(i)) + ";n" + std::to_string(i) + ";" + note + "\r\n";
    }
    return csv;
}

std::string CreateTable(const test::TScratchDir& dir) {
    const std::string path = dir.Path("t.db");
    TCreateTableOptions options;
    options.BlockSize = 1024;
    FindTableFormat(".db")->Create(path,
                                   {test::Field("ID", TFieldType::ftInteger), test::Field("Name", TFieldType::ftString, 20),
                                    test::Field("Note", TFieldType::ftMemo, 11)},
                                   {test::IndexDef("", "ID", {TIndexOption::ixPrimary})}, options);
    test::OpenPx(path, true)->AddIndex(test::IndexDef("ByName", "Name"));
    return path;
}

// The IDs the first `posted` lines give, in key order.
std::vector<int64_t> PrefixIds(int posted) {
    std::vector<int64_t> ids;
    for (int i = 0; i < posted; ++i) ids.push_back(IdOf(i));
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(CsvImportDiskFull, StopsAtTheFirstFailedWriteAndKeepsAPrefix) {
    bool finished = false;
    int stopped = 0;
    for (int64_t writes = 0; !finished; ++writes) {
        SCOPED_TRACE("writes allowed: " + std::to_string(writes));
        test::TScratchDir dir;
        const std::string path = CreateTable(dir);
        TCsvImportStats stats;
        {
            TTable table;
            table.SetDatabaseName(dir.Path());
            table.SetTableName("t.db");
            table.Open();
            // The blob file cannot grow any more, while the table file's blocks still take
            // records in their free slots.
            TFileFault full = WritesFailAfter(writes, ENOSPC);
            full.PathContains = "t.mb";
            const TFileFaultGuard faults(full);
            ImportCsv(table, Csv(), {}, &stats);
            try {
                table.Close();
            } catch (const std::exception&) {
            }
        }
        finished = stats.Failure.empty() && stats.Posted == kLines;
        stopped += stats.Failure.empty() ? 0 : 1;
        EXPECT_EQ(stats.Posted + stats.Dropped, kLines);
        EXPECT_TRUE(stats.Failure.empty() == (stats.Posted == kLines)) << stats.Failure;
        for (const std::string& name : test::Folder(dir))
            for (const char* temporary : {".tmp", ".new", ".pack"})
                EXPECT_EQ(name.find(temporary), std::string::npos) << name;
        std::vector<int64_t> ids;
        {
            auto table = test::OpenPx(path);  // mends what the failure left
            for (const TRecord& r : test::AllRows(*table)) ids.push_back(r[0].AsInteger());
        }
        // The record whose post failed half way may be there (the failure reported it not stored).
        EXPECT_TRUE(ids == PrefixIds(stats.Posted) || ids == PrefixIds(stats.Posted + 1)) << stats.Posted;
        EXPECT_EQ(test::CheckReport(path), "");
        if (HasFailure()) break;
    }
    EXPECT_GT(stopped, 5);
}

}  // namespace
}  // namespace korvex
