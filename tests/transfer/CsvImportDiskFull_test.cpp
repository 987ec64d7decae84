// A CSV import into a keyed Paradox table with a memo field and a secondary index, opened
// shared as the batch load opens it, while the disk fills up: from the n-th write of the blob
// file (or of every file) on, every one fails with ENOSPC, for every n. The import stops at
// the first failure and says so, the counts add up, the table holds a prefix of the input of
// exactly the records counted as posted, as our engine and pxlib read it (records needing
// blob space are not skipped while later ones go in, and a post the table file took half way
// is counted as what the file holds), no temporary file is left, and once the next open for
// writing has mended what the failure left, the integrity check finds nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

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

// The IDs pxlib reads through the primary index, in key order.
std::vector<int64_t> PxlibIds(const std::string& path) {
    std::istringstream dump(test::PxDumpThroughIndex(path));
    std::vector<int64_t> ids;
    for (std::string line; std::getline(dump, line);) {
        if (line.rfind("R ", 0) == 0 || line.rfind("F ", 0) == 0) continue;
        char* end = nullptr;
        const long long id = std::strtoll(line.c_str(), &end, 10);
        ids.push_back(end != line.c_str() && *end == '|' ? id : -1);  // -1: a line that is no record (an error)
    }
    return ids;
}

struct TDiskFullCase {
    const char* Name;
    const char* PathContains;  // the files whose writes fail; "" every file
    bool SpaceBack;            // room again before the table goes (its last flush succeeds)
};

TEST(CsvImportDiskFull, StopsAtTheFirstFailedWriteAndKeepsAPrefix) {
    const TDiskFullCase cases[] = {
        {"the blob file cannot grow", "t.mb", true},
        {"the disk is full", "", true},
        {"the disk stays full until the table is gone", "", false},
    };
    for (const TDiskFullCase& c : cases) {
        bool finished = false;
        int stopped = 0;
        for (int64_t writes = 0; !finished; ++writes) {
            SCOPED_TRACE(std::string(c.Name) + ", writes allowed: " + std::to_string(writes));
            test::TScratchDir dir;
            const std::string path = CreateTable(dir);
            TCsvImportStats stats;
            {
                std::optional<TTable> table(std::in_place);
                table->SetDatabaseName(dir.Path());
                table->SetTableName("t.db");
                table->Open();
                TFileFault full = WritesFailAfter(writes, ENOSPC);
                full.PathContains = c.PathContains;
                const TFileFaultGuard faults(full);
                ImportCsv(*table, Csv(), {}, &stats);
                try {
                    table->Close();
                } catch (const std::exception&) {
                }
                if (!c.SpaceBack) table.reset();
            }
            finished = stats.Failure.empty();
            stopped += finished ? 0 : 1;
            EXPECT_EQ(stats.Posted + stats.Dropped, kLines);
            if (finished) {
                EXPECT_EQ(stats.Posted, kLines);
            }
            for (const std::string& name : test::Folder(dir))
                for (const char* temporary : {".tmp", ".new", ".pack"})
                    EXPECT_EQ(name.find(temporary), std::string::npos) << name;
            std::vector<int64_t> ids;
            {
                auto table = test::OpenPx(path);  // mends what the failure left
                for (const TRecord& r : test::AllRows(*table)) ids.push_back(r[0].AsInteger());
            }
            // Exactly the records counted as posted, not one more or less.
            EXPECT_EQ(ids, PrefixIds(stats.Posted)) << stats.Failure;
            EXPECT_EQ(test::CheckReport(path), "");
            if (test::HavePxDump()) {
                EXPECT_EQ(PxlibIds(path), PrefixIds(stats.Posted));
            }
            if (HasFailure()) return;
        }
        EXPECT_GT(stopped, 5) << c.Name;
    }
}

}  // namespace
}  // namespace korvex
