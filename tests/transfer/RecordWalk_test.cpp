/*
 * Runs ForEachRecord over a sample in-memory table and checks which records a limit selects, what
 * comes back, where the cursor ends and how a progress hook hears of the loop or stops it. Each
 * test that walks records fills its own TMemTable, and the expected lists rely on the sample's
 * three records in their order. Hooks are installed by scoped guards, and leaving the scope puts
 * the earlier hook back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/MemTable.h"
#include "foundation/Errors.h"
#include "transfer/ProgressHook.h"
#include "transfer/RecordWalk.h"
#include "ExportTestTable.h"

namespace korvex {
namespace {

// Identifies the current record by its Qty text; the three sample records read "3", "-1" and "".
std::string Name(TDataSet& t) { return t.FieldByName("Qty").AsString(); }

class TRecordingHook : public TProgressHook {
public:
    // With the default of -1 none of the counts 1, 2, 3 matches, so the hook only records.
    explicit TRecordingHook(int64_t abortAt = -1) : m_abortAt(abortAt) {}
    void Progress(TDataSet&, int64_t done, bool& abort) override {
        reports.push_back(done);
        // Set on each call, after the push, so the count that aborts is in reports too.
        abort = done == m_abortAt;
    }
    std::vector<int64_t> reports;

private:
    int64_t m_abortAt;
};

TEST(RecordWalkTest, Limits) {
    TMemTable t;
    test::FillSample(t);
    struct Case {
        int64_t limit;
        int64_t result;
        std::vector<std::string> visited;
    };
    // The walk starts on the second of three records: limit 5 finds two left and returns 2, while
    // -1 visits all three and returns -1, not a count.
    const Case cases[] = {
        {0, 0, {}},
        {-1, -1, {"3", "-1", ""}},
        {1, 1, {"-1"}},
        {5, 2, {"-1", ""}},
    };
    for (const auto& c : cases) {
        t.First();
        t.Next();  // a positive limit starts here, a negative one at the first record
        std::vector<std::string> visited;
        EXPECT_EQ(ForEachRecord(t, [&](TDataSet& d) { visited.push_back(Name(d)); }, c.limit, true),
                  c.result);
        EXPECT_EQ(visited, c.visited) << c.limit;
        EXPECT_EQ(Name(t), "-1") << "position kept";
    }
}

TEST(RecordWalkTest, WithoutKeepPositionStaysAtTheEnd) {
    TMemTable t;
    test::FillSample(t);
    ForEachRecord(t, [](TDataSet&) {}, -1, false);
    EXPECT_TRUE(t.Eof());
}

TEST(RecordWalkTest, ErrorsRestoreControlsAndPosition) {
    TMemTable t;
    test::FillSample(t);
    // Starts on record 3, so a cursor left on the failing record 2 would show.
    t.Last();
    EXPECT_THROW(ForEachRecord(
                     t, [](TDataSet& d) { if (d.RecNo() == 2) throw Exception("boom"); }, -1, true),
                 Exception);
    EXPECT_FALSE(t.ControlsDisabled());
    EXPECT_EQ(t.RecNo(), 3);
}

TEST(RecordWalkTest, ProgressHookReportsAndAborts) {
    TMemTable t;
    test::FillSample(t);
    TRecordingHook hook;
    {
        TProgressHookGuard guard(&hook);
        ForEachRecord(t, [](TDataSet&) {}, -1, true);
    }
    EXPECT_EQ(hook.reports, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(CurrentProgressHook(), nullptr);

    // The visit comes before its report: aborting at count 2 still leaves two visits.
    TRecordingHook aborting(2);
    TProgressHookGuard guard(&aborting);
    int visits = 0;
    EXPECT_THROW(ForEachRecord(t, [&](TDataSet&) { ++visits; }, -1, true), EAbort);
    EXPECT_EQ(visits, 2);
    EXPECT_FALSE(t.ControlsDisabled());
}

// The thread has one hook: a record loop's hook takes the place of an engine hook for its
// time, and the engine's own loops under it report to it.
TEST(RecordWalkTest, TheRecordHookIsTheThreadsOneProgressHook) {
    struct TEngineHook : TEngineProgress {
        void Progress(const std::string&, int64_t, int64_t, bool&) override {}
    } engine;
    struct TAbortingHook : TProgressHook {
        using TProgressHook::Progress;
        void Progress(TDataSet&, int64_t, bool&) override {}
        void Progress(const std::string& what, int64_t, int64_t, bool& abort) override { abort = what == "Packing"; }
    } records;
    TEngineProgressGuard outer(&engine);
    // A plain engine hook is no record hook, so this lookup gives null.
    EXPECT_EQ(CurrentProgressHook(), nullptr);
    {
        TProgressHookGuard inner(&records);
        EXPECT_EQ(CurrentEngineProgress(), &records);
        EXPECT_EQ(CurrentProgressHook(), &records);
        // The abort flag set by the hook comes out of the report as EAbort.
        EXPECT_THROW(ReportEngineProgress("Packing", 1, 2), EAbort);
    }
    EXPECT_EQ(CurrentEngineProgress(), &engine);
}

TEST(RecordWalkTest, HooksArePerThreadAndNest) {
    TRecordingHook outer, inner;
    TProgressHookGuard a(&outer);
    {
        TProgressHookGuard b(&inner);
        EXPECT_EQ(CurrentProgressHook(), &inner);
    }
    EXPECT_EQ(CurrentProgressHook(), &outer);
}

}  // namespace
}  // namespace korvex
