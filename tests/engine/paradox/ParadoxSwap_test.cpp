// Files a Paradox table writes anew (pack, empty and the settling of many deferred inserts:
// table, blob file, primary index and secondary index; an index added: its X and Y files) put
// in place by a file swap (docs/formats/file-swap.md): stopped right after each rename in
// turn, or with each rename failing, the table opens whole (as before the change or after
// it), in step with its indexes, and the integrity check and pxlib agree.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "ParadoxTestSupport.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFormat.h"
#include "foundation/FileFaults.h"
#include "support/FaultRun.h"

namespace korvex {
namespace {

using test::Field;
namespace fs = std::filesystem;

constexpr int kRows = 60;
constexpr int kSettled = 4100;  // deferred inserts enough to write the table anew

std::string Memo(int i) { return std::string(1 + i * 67 % 3000, static_cast<char>('a' + i % 26)) + std::to_string(i); }
bool Live(int i) { return i % 3 != 0; }

TRecord Row(int i, std::string memo) {
    return {TValue::Integer(i), TValue::Text("name " + std::to_string(kRows - i)), TValue::Text(std::move(memo)),
            TValue::Integer(i * 37 % 101)};
}

// A keyed table in 1 KB blocks with a memo and the secondary index ByRank; every third record
// deleted, so a pack moves records between blocks and blobs within the blob file.
void MakeTable(const std::string& path) {
    TIndexDef primary;
    primary.Fields = "ID";
    primary.Options = {TIndexOption::ixPrimary, TIndexOption::ixUnique};
    TCreateTableOptions options;
    options.BlockSize = 1024;
    ParadoxTableFormat().Create(path, {Field("ID", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 20),
                                       Field("Note", TFieldType::ftMemo, 10), Field("Rank", TFieldType::ftInteger)},
                                {primary, test::IndexDef("ByRank", "Rank")}, options);
    auto t = test::OpenPx(path, true);
    for (int i = 0; i < kRows; ++i) t->InsertRecord(Row(i, Memo(i)));
    for (int i = kRows - 1; i >= 0; --i)
        if (!Live(i)) t->DeleteRecord(i);
}

std::vector<TRecord> LiveRows() {
    std::vector<TRecord> rows;
    for (int i = 0; i < kRows; ++i)
        if (Live(i)) rows.push_back(Row(i, Memo(i)));
    return rows;
}

std::vector<TRecord> SettledRows() {
    std::vector<TRecord> rows = LiveRows();
    for (int i = kRows; i < kRows + kSettled; ++i) rows.push_back(Row(i, "s"));
    return rows;
}

struct TOpCase {
    const char* Name;
    std::function<void(TTableDriver&)> Run;
    std::vector<TRecord> (*After)();  // the rows once it is done
};

const TOpCase kOps[] = {
    {"pack", [](TTableDriver& t) { t.Pack(); }, LiveRows},
    {"empty", [](TTableDriver& t) { t.EmptyTable(); }, [] { return std::vector<TRecord>(); }},
    {"index added", [](TTableDriver& t) { t.AddIndex(test::IndexDef("ByName", "Name")); }, LiveRows},
    {"deferred inserts settled",
     [](TTableDriver& t) {
         for (int i = kRows + kSettled - 1; i >= kRows; --i) t.InsertRecord(Row(i, "s"));
         t.Flush();
     },
     SettledRows},
};

// The rows of `expected` in the order of the index ByRank (ties by the key).
std::vector<TRecord> ByRank(std::vector<TRecord> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const TRecord& a, const TRecord& b) { return a[3].AsInteger() < b[3].AsInteger(); });
    return rows;
}

// The live records with their memos as before the change, or as after it; in step with the
// index ByRank; the check and pxlib agree.
void CheckWhole(const std::string& path, const TOpCase& op) {
    size_t count = 0;
    {
        auto t = test::OpenPx(path);
        const std::vector<TRecord> rows = test::AllRows(*t);
        count = rows.size();
        const std::vector<TRecord> expected = rows == op.After() ? op.After() : LiveRows();
        EXPECT_TRUE(rows == expected) << "records or memos differ: " << rows.size() << " rows";
        t->SetOrder("ByRank");
        EXPECT_TRUE(test::AllRows(*t) == ByRank(expected)) << "the secondary index is out of step";
    }
    EXPECT_EQ(test::CheckReport(path), "");
    if (test::HavePxDump()) {
        EXPECT_EQ(test::PxDumpThroughIndex(path).rfind("R " + std::to_string(count) + "\n", 0), 0u);
    }
    EXPECT_FALSE(fs::exists(path + ".swap"));
}

class TRuns {
public:
    TRuns() {
        fs::create_directories(m_dir.Path("template"));
        MakeTable(m_dir.Path("template/t.db"));
    }
    std::string Fresh() const {
        fs::remove_all(m_dir.Path("work"));
        fs::copy(m_dir.Path("template"), m_dir.Path("work"));
        return m_dir.Path("work/t.db");
    }
    int64_t Renames(const TOpCase& op) const {
        const std::string path = Fresh();
        TFileFaults::Clear();
        op.Run(*test::OpenPx(path, true));
        return TFileFaults::Counted(TFileOp::Rename);
    }

private:
    test::TScratchDir m_dir;
};

TEST(ParadoxSwap, KilledAfterAnyRenameTheTableIsWholeAtTheNextOpen) {
    const TRuns runs;
    for (const TOpCase& op : kOps) {
        const int64_t renames = runs.Renames(op);
        ASSERT_GT(renames, 0) << op.Name;
        for (int64_t n = 1; n <= renames; ++n) {
            SCOPED_TRACE(std::string(op.Name) + ": killed after rename " + std::to_string(n) + " of " + std::to_string(renames));
            const std::string path = runs.Fresh();
            const int status = test::RunUnderFault(test::KillAfterRename(n), [&] { op.Run(*test::OpenPx(path, true)); });
            EXPECT_EQ(status, TFileFaults::kKilledStatus);
            CheckWhole(path, op);
        }
    }
}

TEST(ParadoxSwap, ARenameFailingAtAnyStepLeavesTheTableWhole) {
    const TRuns runs;
    for (const TOpCase& op : kOps) {
        const int64_t renames = runs.Renames(op);
        for (int64_t n = 1; n <= renames; ++n) {
            SCOPED_TRACE(std::string(op.Name) + ": rename " + std::to_string(n) + " of " + std::to_string(renames) + " fails");
            const std::string path = runs.Fresh();
            {
                TFileFaultGuard guard(test::FailRename(n, EIO));
                auto t = test::OpenPx(path, true);
                EXPECT_THROW(op.Run(*t), EDBEngineError);
            }
            CheckWhole(path, op);
        }
    }
}

}  // namespace
}  // namespace korvex
