#include "transfer/ui/Progress.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "../../QtTestApp.h"
#include "engine/MemTable.h"
#include "foundation/Errors.h"
#include "transfer/RecordWalk.h"

namespace korvex {
namespace {

using test::TBoxAnswerer;

// A table of `count` numbered records.
void FillNumbers(TMemTable& t, int count) {
    t.FieldDefs().Add("N", TFieldType::ftInteger);
    t.CreateTable();
    t.Open();
    for (int i = 0; i < count; ++i) t.AppendRecord({TValue::Integer(i)});
}

TEST(TFProgress, PercentIsClampedAndFullWithoutTotal) {
    struct Case { int64_t done, total; int percent; };
    for (const Case& c : {Case{0, 10, 0}, Case{5, 10, 50}, Case{10, 10, 100}, Case{15, 10, 100},
                          Case{-1, 10, 0}, Case{3, 0, 100}, Case{999'999, 1'000'000, 99},
                          Case{int64_t{1} << 40, int64_t{1} << 41, 50}})
        EXPECT_EQ(TFProgress::Percent(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

TEST(TFProgress, ShowsAtTheFirstReportAndEndsFull) {
    TMemTable t;
    FillNumbers(t, 500);
    TFProgress progress(t.RecordCount());
    EXPECT_EQ(progress.windowTitle(), "Progress");
    EXPECT_EQ(progress.AbortButton()->text(), "&Abort");
    EXPECT_FALSE(progress.isVisible());
    bool shownAtFirst = false;
    {
        TProgressHookGuard hook(&progress);
        ForEachRecord(t, [&](TDataSet& d) {
            if (d.RecNo() == 2) shownAtFirst = progress.isVisible();
        }, -1, false);
    }
    EXPECT_TRUE(shownAtFirst);
    EXPECT_EQ(progress.Position(), 100);
    EXPECT_EQ(CurrentEngineProgress(), nullptr);  // the guard put the old hook back
}

// Abort asks first: No goes on, Yes stops the walk after the record in progress, silently.
TEST(TFProgress, AbortIsConfirmedAndStopsTheLoop) {
    struct Case { bool confirm; std::vector<QMessageBox::StandardButton> answers; int64_t visited; int asked; };
    for (const Case& c : {Case{true, {QMessageBox::No, QMessageBox::Yes}, 20, 2},
                          Case{false, {QMessageBox::Yes}, 10, 0}}) {
        TMemTable t;
        FillNumbers(t, 1000);
        TFProgress progress(t.RecordCount(), nullptr, c.confirm);
        TBoxAnswerer answers(c.answers);
        int64_t visited = 0;
        TProgressHookGuard hook(&progress);
        EXPECT_THROW(ForEachRecord(t, [&](TDataSet&) {
            ++visited;
            if (visited == 10 || visited == 20) progress.AbortBtnClick();
        }, -1, false), EAbort);
        EXPECT_EQ(visited, c.visited);
        ASSERT_EQ(answers.Texts.size(), c.asked);
        for (const QString& text : answers.Texts)
            EXPECT_EQ(text, "Do you really want to abort this operation?");
        EXPECT_TRUE(progress.AbortRequested());
    }
}

// The engine's own steps show their caption; the close box asks as Abort does.
TEST(TFProgress, EngineStepsShowTheirCaptionAndEscapeAsks) {
    TFProgress progress(0);
    bool abort = false;
    progress.Progress("Packing T.DB", 5, 10, abort);
    EXPECT_EQ(progress.WhatLabel()->text(), "Packing T.DB");
    EXPECT_EQ(progress.Position(), 50);
    EXPECT_FALSE(abort);
    TBoxAnswerer answers({QMessageBox::Yes});
    progress.reject();
    EXPECT_TRUE(progress.isVisible());  // closing is a request to stop, not a close
    progress.Progress("Packing T.DB", 6, 10, abort);
    EXPECT_TRUE(abort);
    EXPECT_EQ(answers.Texts.size(), 1);
}

}  // namespace
}  // namespace korvex
