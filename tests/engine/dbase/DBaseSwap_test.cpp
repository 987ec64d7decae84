// Files a dBASE table writes anew (pack: table, memo and production index; an index added:
// the .mdx) put in place by a file swap (docs/formats/file-swap.md): stopped right after
// each rename in turn, or with each rename failing, the table opens whole, its memos its own
// and its index in step.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "DBaseTestUtil.h"
#include "engine/EngineError.h"
#include "engine/dbase/DBaseCheck.h"
#include "engine/dbase/DBaseCreate.h"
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

// NAME, NOTES (a memo) and a tag on NAME; every third record deleted, so a pack moves memos.
void MakeTable(const std::string& path) {
    TCreateTableOptions o;
    o.Level = 4;
    CreateDBaseTable(path, {test::NativeField("NAME", 'C', 8), test::NativeField("NOTES", 'M')},
                     {TIndexDef{"BYNAME", "NAME", {}, "", ""}}, o);
    TDBaseTable t(path, Exclusive());
    for (int i = 0; i < kRows; ++i) t.InsertRecord({TValue::Text(Name(i)), TValue::Text(Memo(i))});
    for (int i = kRows - 1; i >= 0; --i)
        if (!Live(i)) t.DeleteRecord(i);
}

// The live records each with its own memo, in their order and through the tag; the check
// finds nothing.
void CheckWhole(const std::string& path) {
    std::vector<std::string> expected, sorted;
    for (int i = 0; i < kRows; ++i)
        if (Live(i)) expected.push_back(Name(i) + "|" + Memo(i));
    TDBaseTable t(path, {});
    std::vector<std::string> rows;
    TRecord r;
    for (int64_t pos = 0; pos < t.RecordCount(); ++pos) {
        t.ReadRecord(pos, r);
        rows.push_back(r[0].AsBytes() + "|" + r[1].AsBytes());
    }
    EXPECT_TRUE(rows == expected) << "records or memos differ";
    t.SetOrder("BYNAME");
    std::vector<std::string> byName;
    for (int64_t pos = 0; pos < t.RecordCount(); ++pos) {
        t.ReadRecord(pos, r);
        byName.push_back(r[0].AsBytes() + "|" + r[1].AsBytes());
    }
    sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(byName == sorted) << "the index is out of step";
    EXPECT_EQ(CheckDBaseTable(path, {}), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(path + ".swap"));
}

struct TOpCase {
    const char* Name;
    std::function<void(TDBaseTable&)> Run;
};

const TOpCase kOps[] = {
    {"pack", [](TDBaseTable& t) { t.Pack(); }},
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
    int64_t Renames(const TOpCase& op) const {
        const std::string path = Fresh();
        TFileFaults::Clear();
        TDBaseTable t(path, Exclusive());
        op.Run(t);
        return TFileFaults::Counted(TFileOp::Rename);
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
            CheckWhole(path);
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
