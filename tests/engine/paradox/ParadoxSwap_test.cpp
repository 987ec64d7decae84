// Files a Paradox table writes anew (pack: table, blob file and primary index; empty: table
// and primary index; an index added: its X and Y files) put in place by a file swap
// (docs/formats/file-swap.md): stopped right after each rename in turn, or with each rename
// failing, the table opens whole, and the integrity check and pxlib agree.
#include <gtest/gtest.h>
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

std::string Memo(int i) { return std::string(1 + i * 67 % 3000, static_cast<char>('a' + i % 26)) + std::to_string(i); }
bool Live(int i) { return i % 3 != 0; }

// A keyed table in 1 KB blocks with a memo; every third record deleted, so a pack moves
// records between blocks and blobs within the blob file.
void MakeTable(const std::string& path) {
    TIndexDef primary;
    primary.Fields = "ID";
    primary.Options = {TIndexOption::ixPrimary, TIndexOption::ixUnique};
    TCreateTableOptions options;
    options.BlockSize = 1024;
    ParadoxTableFormat().Create(path, {Field("ID", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 20),
                                       Field("Note", TFieldType::ftMemo, 10)},
                                {primary}, options);
    auto t = test::OpenPx(path, true);
    for (int i = 0; i < kRows; ++i)
        t->InsertRecord({TValue::Integer(i), TValue::Text("name " + std::to_string(kRows - i)), TValue::Text(Memo(i))});
    for (int i = kRows - 1; i >= 0; --i)
        if (!Live(i)) t->DeleteRecord(i);
}

struct TOpCase {
    const char* Name;
    std::function<void(TTableDriver&)> Run;
    bool Empties;
};

const TOpCase kOps[] = {
    {"pack", [](TTableDriver& t) { t.Pack(); }, false},
    {"empty", [](TTableDriver& t) { t.EmptyTable(); }, true},
    {"index added", [](TTableDriver& t) { t.AddIndex(test::IndexDef("ByName", "Name")); }, false},
};

// The live records with their memos, or none after an empty; the check and pxlib agree.
void CheckWhole(const std::string& path, bool mayBeEmpty) {
    std::vector<TRecord> expected;
    for (int i = 0; i < kRows; ++i)
        if (Live(i)) expected.push_back({TValue::Integer(i), TValue::Text("name " + std::to_string(kRows - i)), TValue::Text(Memo(i))});
    size_t count = 0;
    {
        auto t = test::OpenPx(path);
        const std::vector<TRecord> rows = test::AllRows(*t);
        count = rows.size();
        if (!(mayBeEmpty && rows.empty())) {
            EXPECT_TRUE(rows == expected) << "records or memos differ: " << rows.size() << " rows";
        }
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
            CheckWhole(path, op.Empties);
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
            CheckWhole(path, op.Empties);
        }
    }
}

}  // namespace
}  // namespace korvex
