// A CSV import into a table whose index file cannot be written from its n-th write on, for
// every n, both formats, opened shared as the batch load opens it: a record stored before its
// index failed counts as posted, the counts add up to the input and agree with the records
// the table holds once the next open for writing has mended the indexes, and the integrity
// check then finds nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Table.h"
#include "engine/TableFormat.h"
#include "foundation/FileFaults.h"
#include "support/FieldDef.h"
#include "support/TempDir.h"
#include "transfer/CsvImport.h"

namespace korvex {
namespace {

constexpr int kLines = 6;

std::string Csv() {
    std::string csv = "Id;Name\r\n";
    for (int i = 0; i < kLines; ++i) csv += std::to_string((i * 37) % 100) + ";n" + std::to_string(i) + "\r\n";
    return csv;
}

// An empty t.db (keyed on Id) or t.dbf with an index on Name.
std::string CreateTable(const test::TTempDir& dir, const std::string& file) {
    const std::string path = dir.File(file);
    const TTableFormat& format = *FindTableFormat(std::filesystem::path(file).extension().string());
    std::vector<TIndexDef> indexes = {{"BYNAME", "Name", {}, "", ""}};
    if (format.TableType == "PARADOX") indexes.insert(indexes.begin(), {"", "Id", {TIndexOption::ixPrimary, TIndexOption::ixUnique}, "", ""});
    format.Create(path, {test::FieldDef("Id", TFieldType::ftInteger), test::FieldDef("Name", TFieldType::ftString, 12)}, indexes, {});
    return path;
}

TCsvImportStats ImportUnderFault(const test::TTempDir& dir, const std::string& file, const char* indexFile, int64_t writes) {
    TCsvImportStats stats;
    TTable table;
    table.SetDatabaseName(dir.Path());
    table.SetTableName(file);
    table.Open();
    TFileFault fault = WritesFailAfter(writes);
    fault.PathContains = indexFile;
    const TFileFaultGuard faults(fault);
    ImportCsv(table, Csv(), {}, &stats);
    try {
        table.Close();
    } catch (const std::exception&) {
    }
    return stats;
}

TEST(CsvImportIndexFault, RecordsStoredBeforeTheirIndexFailedCountAsPosted) {
    const struct {
        const char* File;
        const char* IndexFile;
    } cases[] = {{"t.dbf", ".mdx"}, {"t.db", ".xg0"}, {"t.db", ".yg0"}, {"t.db", ".px"}};
    for (const auto& c : cases) {
        int stopped = 0;
        for (int64_t writes = 0; writes < 400; ++writes) {
            SCOPED_TRACE(std::string(c.File) + ", " + c.IndexFile + " fails after " + std::to_string(writes) + " writes");
            const test::TTempDir dir;
            const std::string path = CreateTable(dir, c.File);
            const TCsvImportStats stats = ImportUnderFault(dir, c.File, c.IndexFile, writes);
            EXPECT_EQ(stats.Posted + stats.Dropped, kLines);
            const TTableFormat& format = *FindTableFormat(std::filesystem::path(c.File).extension().string());
            EXPECT_EQ(format.Open(path, {})->RecordCount(), stats.Posted) << stats.Failure;  // mends the indexes
            const std::vector<std::string> problems = format.Check(path, {});
            EXPECT_TRUE(problems.empty()) << problems.front();
            if (stats.Failure.empty() || HasFailure()) break;
            ++stopped;
        }
        EXPECT_GT(stopped, 0) << c.File << " " << c.IndexFile;
    }
}

}  // namespace
}  // namespace korvex
