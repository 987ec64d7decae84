// Posts to a table whose index file cannot be written (the file layer's test double fails the
// n-th write or rename of that file, once or from then on), in every place the post can stop,
// for both formats: an insert, and a dBASE key change (which writes the .mdx anew). The error
// says whether the record is stored and is right about it, no file written for a swap stays
// beside the table, and the next open for writing leaves the table and its indexes sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/EngineError.h"
#include "engine/TableFormat.h"
#include "foundation/FileFaults.h"
#include "support/FieldDef.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 20;

// t.db or t.dbf: Id (the key of the Paradox table), Name, with an index on Name; records
// Id = 2i named "n<i>".
std::string MakeTable(const test::TTempDir& dir, const std::string& file) {
    const std::string path = dir.File(file);
    const TTableFormat& format = *FindTableFormat(fs::path(file).extension().string());
    const bool paradox = format.TableType == "PARADOX";
    std::vector<TIndexDef> indexes = {{"BYNAME", "Name", {}, "", ""}};
    if (paradox) indexes.insert(indexes.begin(), {"", "Id", {TIndexOption::ixPrimary, TIndexOption::ixUnique}, "", ""});
    const std::vector<TFieldDef> fields = {test::FieldDef("Id", TFieldType::ftInteger), test::FieldDef("Name", TFieldType::ftString, 12)};
    format.Create(path, fields, indexes, {});
    auto table = format.Open(path, {});
    for (int i = 0; i < kRecords; ++i) table->InsertRecord({TValue::Integer(2 * i), TValue::Text("n" + std::to_string(i))});
    return path;
}

// Whether the table holds the record the failed post was to insert (named "new").
bool HoldsNew(TTableDriver& table) {
    TRecord r;
    for (int64_t pos = 0; pos < table.RecordCount(); ++pos) {
        table.ReadRecord(pos, r);
        if (r[1].AsBytes().rfind("new", 0) == 0) return true;
    }
    return false;
}

std::string Leftovers(const test::TTempDir& dir) {
    std::string names;
    for (const auto& e : fs::directory_iterator(dir.Path())) {
        const std::string ext = e.path().extension().string();
        if (ext == ".tmp" || ext == ".new" || ext == ".old" || ext == ".swap") names += e.path().filename().string() + " ";
    }
    return names;
}

struct TCase {
    const char* File;
    const char* IndexFile;  // the part of the index file's name the fault looks for
    TFileOp Op;
    bool Sticky;            // the file cannot be written at all from the n-th operation on
    bool Rename = false;    // the post renames the first record "new" instead of inserting one
};

// The shared open inserts one record with the fault planned and is closed under it; "" when
// nothing failed, else the error.
std::string InsertUnderFault(const std::string& path, const TCase& c, int64_t n) {
    TFileFault fault;
    fault.Op = c.Op;
    fault.Nth = n;
    fault.Sticky = c.Sticky;
    fault.PathContains = c.IndexFile;
    std::string error;
    const TTableFormat& format = *FindTableFormat(fs::path(path).extension().string());
    auto table = format.Open(path, {});
    const TFileFaultGuard faults(fault);
    try {
        if (c.Rename) {
            TRecord first;
            table->ReadRecord(0, first);
            table->UpdateRecord(0, {first[0], TValue::Text("new")});
        } else {
            table->InsertRecord({TValue::Integer(1001), TValue::Text("new")});
        }
    } catch (const EDBEngineError& e) {
        error = e.what();
    }
    try {
        table->Flush();
    } catch (const EDBEngineError& e) {
        if (error.empty()) error = e.what();
    }
    table.reset();
    return error;
}

TEST(IndexWriteFault, TheErrorSaysWhetherTheRecordIsStoredAndNothingIsLeftBehind) {
    const TCase cases[] = {
        {"t.db", ".x", TFileOp::Write, false},   {"t.db", ".x", TFileOp::Write, true},
        {"t.db", ".y", TFileOp::Write, false},   {"t.db", ".y", TFileOp::Write, true},
        {"t.db", ".px", TFileOp::Write, true},
        {"t.dbf", ".mdx", TFileOp::Write, false}, {"t.dbf", ".mdx", TFileOp::Write, true},
        // A key change writes the .mdx anew and renames it into place.
        {"t.dbf", ".mdx", TFileOp::Write, true, true}, {"t.dbf", ".mdx", TFileOp::Rename, true, true},
    };
    for (const TCase& c : cases) {
        bool failed = false;
        int errors = 0;
        for (int64_t n = 1; !failed && n < 200; ++n) {
            const test::TTempDir dir;
            const std::string path = MakeTable(dir, c.File);
            const std::string error = InsertUnderFault(path, c, n);
            SCOPED_TRACE(std::string(c.File) + (c.Rename ? " key change, " : " insert, ") + c.IndexFile +
                         (c.Op == TFileOp::Write ? " write " : " rename ") + std::to_string(n) + (c.Sticky ? " on" : "") + ": " + error);
            EXPECT_EQ(Leftovers(dir), "");
            const bool stored = error.find("stored") != std::string::npos;
            EXPECT_TRUE(error.empty() || stored || error.find("taken back") != std::string::npos)
                << "the error does not say whether the record is stored";
            const TTableFormat& format = *FindTableFormat(fs::path(path).extension().string());
            {
                auto table = format.Open(path, {});  // for writing: mends what the failure left
                EXPECT_EQ(HoldsNew(*table), error.empty() || stored);
                EXPECT_EQ(table->RecordCount(), kRecords + (!c.Rename && HoldsNew(*table) ? 1 : 0));
            }
            const std::vector<std::string> problems = format.Check(path, {});
            EXPECT_TRUE(problems.empty()) << problems.front();
            failed = ::testing::Test::HasFailure();
            if (error.empty()) break;
            ++errors;
        }
        EXPECT_GT(errors, 0) << c.File << " " << c.IndexFile << (c.Op == TFileOp::Write ? " write" : " rename");  // the fault was met
    }
}

}  // namespace
}  // namespace korvex
