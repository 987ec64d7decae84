/*
 * Exercises the filter row of a table window end to end: switching it on, typing into its editor,
 * and checking the menu state, the status panels and the grid's model. The tables come from
 * MakeDbf, whose NAME values are R0, R1 and so on, so the typed text R2 selects a known set by
 * prefix. Model row 1 is the second record shown, which makes it a quick probe: R1 while
 * unfiltered, R20 once R2 is applied.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "AppTestSupport.h"
#include "engine/Table.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"

namespace korvex {
namespace {

using FilterCommands = test::WindowTest;

// F6 through the window's own shortcut: the filter row is current, the status names the
// filtered field, typing filters at once, Down counts; Shift+F6 clears it all.
TEST_F(FilterCommands, F6FiltersByTypingAndShiftF6ShowsEverythingAgain) {
    TTableWindow* w = Start({test::MakeDbf(m_dir.path(), "t.dbf", 30)});
    w->activateWindow();
    TDBGridP* grid = w->Grid();
    grid->View()->setFocus();
    EXPECT_TRUE(w->Menu().FuInstant->isChecked());
    EXPECT_FALSE(w->Menu().FiltersOff->isEnabled());

    QTest::keyClick(grid->View(), Qt::Key_F6);
    EXPECT_TRUE(w->Menu().Filters->isChecked());
    EXPECT_TRUE(w->Menu().FiltersOff->isEnabled());
    EXPECT_TRUE(grid->InFilterRow());
    EXPECT_EQ(w->StatusText(2), "Filter NAME");
    ASSERT_TRUE(grid->FilterEditor()) << grid->CurrentColumnIndex();
    EXPECT_TRUE(grid->FilterEditor()->isVisible());
    EXPECT_TRUE(grid->FilterEditor()->hasFocus());

    QTest::keyClicks(grid->FilterEditor(), "R2");
    // Filtering at once does not count the matches, so the panel shows question marks until the
    // filter row is left.
    EXPECT_EQ(w->StatusText(1), "??? R");
    EXPECT_EQ(grid->Model().index(1, 0).data().toString(), "R20");  // instant: no Enter needed
    QTest::keyClick(grid->FilterEditor(), Qt::Key_Down);
    EXPECT_FALSE(grid->InFilterRow());
    // Refreshes the panels explicitly so that the count can be read without waiting for the window
    // to do it.
    w->UpdateStatusPanels();
    EXPECT_EQ(w->StatusText(1), "11 R");  // R2, R20..R29
    EXPECT_EQ(w->StatusText(2), "NAME = \"R2\"");

    QTest::keyClick(grid->View(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_FALSE(w->Menu().Filters->isChecked());
    EXPECT_FALSE(w->Table().Filtered());
    EXPECT_EQ(grid->Columns()[0].FilterText, "");
    // The full count of 30 shows that the records are back as well as the filter text gone.
    EXPECT_EQ(w->StatusText(1), "30 R");
}

TEST_F(FilterCommands, SlowFiltersOnlyWhenTheCellIsCommitted) {
    TTableWindow* w = Start({test::MakeDbf(m_dir.path(), "t.dbf", 30)});
    TDBGridP* grid = w->Grid();
    w->Menu().FuSlow->trigger();
    EXPECT_TRUE(w->Menu().FuSlow->isChecked());
    EXPECT_FALSE(w->Menu().FuInstant->isChecked());
    w->Menu().Filters->trigger();
    QTest::keyClicks(grid->FilterEditor(), "R2");
    // Still the unfiltered second record: in this mode typing alone must not reach the table.
    EXPECT_EQ(grid->Model().index(1, 0).data().toString(), "R1");
    QTest::keyClick(grid->FilterEditor(), Qt::Key_Return);
    EXPECT_EQ(grid->Model().index(1, 0).data().toString(), "R20");
    EXPECT_TRUE(grid->InFilterRow());
    // A number column given a letter filters nothing and says nothing.
    QTest::keyClick(grid->FilterEditor(), Qt::Key_Tab);
    QTest::keyClicks(grid->FilterEditor(), "x");
    QTest::keyClick(grid->FilterEditor(), Qt::Key_Return);
    EXPECT_EQ(w->StatusText(2), "Filter QTY");
    // The NAME filter committed earlier has to survive the unusable QTY text; R1 here would mean
    // it had been lost.
    EXPECT_EQ(grid->Model().index(1, 0).data().toString(), "R20");
    QTest::keyClick(grid->FilterEditor(), Qt::Key_Escape);
    EXPECT_FALSE(grid->InFilterRow());
    EXPECT_TRUE(w->Menu().Filters->isChecked());  // leaving the row keeps the filters
}

TEST_F(FilterCommands, OpeningAnotherTableTurnsTheFiltersOff) {
    const QString first = test::MakeDbf(m_dir.path(), "a.dbf", 5);
    const QString second = test::MakeDbf(m_dir.path(), "b.dbf", 7);
    TTableWindow* w = Start({first});
    w->Menu().Filters->trigger();
    QTest::keyClicks(w->Grid()->FilterEditor(), "R1");
    w->OpenTableFile(second);
    EXPECT_FALSE(w->Menu().Filters->isChecked());
    EXPECT_FALSE(w->Table().Filtered());
    EXPECT_FALSE(w->Grid()->ShowFilters());
    // b.dbf holds R0 to R6, so a filter on R1 carried over from the first table would leave one
    // record instead of seven.
    EXPECT_EQ(w->StatusText(1), "7 R");
}

}  // namespace
}  // namespace korvex
