// Test tables for the SQL tests: two formats ("PARADOX" .db and "DBASE" .dbf) that keep their
// records in memory, keyed by path, with an empty file on disk so that name lookup finds
// them. Indexes order records and seek; counters show how many records a query read.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/TableFormat.h"

namespace korvex::test {

struct TTestTableData {
    std::vector<TFieldDef> Fields;
    std::vector<TIndexDef> Indexes;
    std::vector<std::pair<int64_t, TRecord>> Rows;  // id, record
    int64_t NextId = 1;
    int CodePage = 1252;
    int64_t Reads = 0;
    int64_t Seeks = 0;
};

std::map<std::string, std::shared_ptr<TTestTableData>>& TestTables();
std::vector<TTableFormat> TestFormats();

// Creates a table at `path` through the test formats and fills it.
std::shared_ptr<TTestTableData> MakeTestTable(const std::string& path, std::vector<TFieldDef> fields,
                                              std::vector<TIndexDef> indexes, const std::vector<TRecord>& rows);

TFieldDef Field(const std::string& name, TFieldType type, int size = 0, int precision = 0);

}  // namespace korvex::test
