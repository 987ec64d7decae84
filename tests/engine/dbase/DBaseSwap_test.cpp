// Files a dBASE table writes anew (pack and empty: table, memo, production index and single
// index; an index added: the .mdx) put in place by a file swap (docs/formats/file-swap.md):
// stopped right after each rename in turn, or with each rename failing, the table opens whole
// (as before the change, or after it), its memos its own and its indexes in step.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "DBaseTestUtil.h"
#include "engine/EngineError.h"
#include "engine/dbase/DBaseCheck.h"
#include "engine/dbase/DBaseCreate.h"
#include "engine/dbase/DBaseNdxFile.h"
#include "engine/dbase/DBaseTable.h"
#include "foundation/FileFaults.h"
#include "support/FaultRun.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

constexpr int kRows = 40;

std::string Memo(int i) { return std::string(1 + i * 53 % 900, static_cast<char>('a' + i % 26)) + std::to_string(i); }
std::string Name(int i) { return "R" + std::to_string(2000000 - i); }  // the whole C(8)
bool Live(int i) { return i % 3 != 0; }

TOpenOptions Exclusive() {
    TOpenOptions o;
    o.Exclusive = true;
    return o;
}

// NAME, NOTES (a memo), a tag on NAME and the single index t.ndx on NAME; every third record
// deleted, so a pack moves memos and keys.
void MakeTable(const std::string& path) {
    TCreateTableOptions o;
    o.Level = 4;
    CreateDBaseTable(path, {test::NativeField("NAME", 'C', 8), test::NativeField("NOTES", 'M')},
                     {TIndexDef{"BYNAME", "NAME", {}, "", ""}}, o);
    WriteNdxFile(fs::path(path).replace_extension(".ndx").string(), TNdxFile{"NAME", 'C', 8, false, {}}, {});
    TDBaseTable t(path, Exclusive());
    for (int i = 0; i < kRows; ++i) t.InsertRecord({TValue::Text(Name(i)), TValue::Text(Memo(i))});
    for (int i = kRows - 1; i >= 0; --i)
        if (!Live(i)) t.DeleteRecord(i);
}

std::vector<std::string> Rows(TDBaseTable& t, const std::string& order) {
    t.SetOrder(order);
    std::vector<std::string> rows;
    TRecord r;
    for (int64_t pos = 0; pos < t.RecordCount(); ++pos) {
        t.ReadRecord(pos, r);
        rows.push_back(r[0].AsBytes() + "|" + r[1].AsBytes());
    }
    return rows;
}

// The live records each with its own memo, in their order and through the tag and the single
// index; none when `emptied` allows it (an empty done in whole); the check finds nothing.
void CheckWhole(const std::string& path, bool emptied = false) {
    std::vector<std::string> expected, sorted;
    for (int i = 0; i < kRows; ++i)
        if (Live(i)) expected.push_back(Name(i) + "|" + Memo(i));
    TDBaseTable t(path, {});
    if (emptied && t.RecordCount() == 0) expected.clear();
    EXPECT_TRUE(Rows(t, "") == expected) << "records or memos differ";
    sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(Rows(t, "BYNAME") == sorted) << "the production index is out of step";
    EXPECT_TRUE(Rows(t, "t.ndx") == sorted) << "the single index is out of step";
    EXPECT_EQ(CheckDBaseTable(path, {}), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(path + ".swap"));
}

struct TOpCase {
    const char* Name;
    std::function<void(TDBaseTable&)> Run;
    bool Empties = false;
};

const TOpCase kOps[] = {
    {"pack", [](TDBaseTable& t) { t.Pack(); }},
    {"empty", [](TDBaseTable& t) { t.EmptyTable(); }, true},
    {"index added", [](TDBaseTable& t) { t.AddIndex({"UPNAME", "", {TIndexOption::ixExpression}, "UPPER(NAME)", ""}); }},
};

// The table copied fresh from a template made once.
class TRuns {
public:
    TRuns() {
        fs::create_directories(m_dir.File("template"));
        MakeTable(m_dir.File("template/t.dbf"));
    }
    std::string Fresh() const {
        fs::remove_all(m_dir.File("work"));
        fs::copy(m_dir.File("template"), m_dir.File("work"));
        return m_dir.File("work/t.dbf");
    }
    int64_t Renames(const TOpCase& op) const { return Count(op, TFileOp::Rename); }
    // The writes, syncs or renames of the operation on a fresh table (not those of its open).
    int64_t Count(const TOpCase& op, TFileOp what) const {
        const std::string path = Fresh();
        TDBaseTable t(path, Exclusive());
        TFileFaults::Clear();
        op.Run(t);
        return TFileFaults::Counted(what);
    }

private:
    test::TTempDir m_dir;
};

TEST(DBaseSwap, KilledAfterAnyRenameTheTableIsWholeAtTheNextOpen) {
    const TRuns runs;
    for (const TOpCase& op : kOps) {
        const int64_t renames = runs.Renames(op);
        ASSERT_GT(renames, 0) << op.Name;
        for (int64_t n = 1; n <= renames; ++n) {
            SCOPED_TRACE(std::string(op.Name) + ": killed after rename " + std::to_string(n) + " of " + std::to_string(renames));
            const std::string path = runs.Fresh();
            const int status = test::RunUnderFault(test::KillAfterRename(n), [&] {
                TDBaseTable t(path, Exclusive());
                op.Run(t);
            });
            EXPECT_EQ(status, TFileFaults::kKilledStatus);
            CheckWhole(path, op.Empties);
        }
    }
}

// Killed before any of its writes, not only between renames: the file writes before the swap
// touch only new files.
TEST(DBaseSwap, KilledAtAnyWriteTheTableIsWholeAtTheNextOpen) {
    const TRuns runs;
    for (const TOpCase& op : kOps) {
        const int64_t writes = runs.Count(op, TFileOp::Write);
        ASSERT_GT(writes, 0) << op.Name;
        for (int64_t n = 0; n < writes; ++n) {
            SCOPED_TRACE(std::string(op.Name) + ": killed before write " + std::to_string(n + 1) + " of " + std::to_string(writes));
            const std::string path = runs.Fresh();
            const int status = test::RunUnderFault(KillAtWriteAfter(n), [&] {
                TDBaseTable t(path, Exclusive());
                TFileFaults::Plan(KillAtWriteAfter(n));  // counted from the operation on
                op.Run(t);
            });
            EXPECT_EQ(status, TFileFaults::kKilledStatus);
            CheckWhole(path, op.Empties);
        }
    }
}

TEST(DBaseSwap, ARenameFailingAtAnyStepLeavesTheTableWhole) {
    const TRuns runs;
    for (const TOpCase& op : kOps) {
        const int64_t renames = runs.Renames(op);
        for (int64_t n = 1; n <= renames; ++n) {
            SCOPED_TRACE(std::string(op.Name) + ": rename " + std::to_string(n) + " of " + std::to_string(renames) + " fails");
            const std::string path = runs.Fresh();
            {
                TFileFaultGuard guard(test::FailRename(n, EIO));
                TDBaseTable t(path, Exclusive());
                EXPECT_THROW(op.Run(t), EDBEngineError);
            }
            CheckWhole(path);
        }
    }
}

}  // namespace
}  // namespace korvex
