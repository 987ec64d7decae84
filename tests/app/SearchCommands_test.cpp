// The table window's incremental search as a user meets it: typing in the read-only grid
// searches, F7 opens an empty box, Shift+F7 searches the last text again, the two items are
// enabled exactly when they can act, and typing neither searches in the filter row nor while
// editing is on.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "AppTestSupport.h"
#include "app/SearchCommands.h"
#include "engine/Table.h"
#include "grid/DBGridP.h"
#include "grid/IncSearch.h"

namespace korvex {
namespace {

using SearchCommands = test::WindowTest;

QString Current(TTableWindow* w) { return QString::fromStdString(w->Table().FieldByName("NAME").AsString()); }

TEST_F(SearchCommands, TypingF7AndShiftF7SearchTheGridsColumn) {
    TTableWindow* w = Start({test::MakeDbf(m_dir.path(), "t.dbf", 30)});
    w->activateWindow();
    TDBGridP* grid = w->Grid();
    TIncSearch& search = w->SearchCommands().IncSearch();
    grid->View()->setFocus();
    EXPECT_TRUE(w->Menu().Search->isEnabled());
    EXPECT_FALSE(w->Menu().SearchAgain->isEnabled());  // nothing searched yet

    QTest::keyClicks(grid->View(), "r");
    ASSERT_TRUE(search.Searching());
    QTest::keyClicks(search.Editor(), "2");
    EXPECT_EQ(Current(w), "R2");
    QTest::keyClick(search.Editor(), Qt::Key_Down);
    EXPECT_EQ(Current(w), "R20");
    EXPECT_TRUE(w->Menu().SearchAgain->isEnabled());
    // Alt+Right is the box's (the next column), not the window's right panel.
    QTest::keyClick(search.Editor(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(grid->CurrentColumnIndex(), 1);
    EXPECT_FALSE(w->RightPanelExpanded());
    QTest::keyClick(search.Editor(), Qt::Key_Left, Qt::AltModifier);
    QTest::keyClick(search.Editor(), Qt::Key_Return);
    EXPECT_FALSE(search.Searching());
    EXPECT_EQ(w->SearchCommands().LastSearchText(), "r2");

    // F7 through the window's shortcut: an empty box.
    w->Table().First();
    QTest::keyClick(grid->View(), Qt::Key_F7);
    ASSERT_TRUE(search.Searching());
    EXPECT_EQ(search.Editor()->text(), QString());
    QTest::keyClick(search.Editor(), Qt::Key_Escape);
    EXPECT_FALSE(search.Searching());
    EXPECT_TRUE(grid->View()->hasFocus());
    // Shift+F7: the last text again, found at once.
    QTest::keyClick(grid->View(), Qt::Key_F7, Qt::ShiftModifier);
    ASSERT_TRUE(search.Searching());
    EXPECT_EQ(search.Editor()->text(), "r2");
    EXPECT_EQ(Current(w), "R2");
    QTest::keyClick(search.Editor(), Qt::Key_Escape);

    w->Menu().CloseTable->trigger();
    Settle();
    EXPECT_FALSE(w->Menu().Search->isEnabled());
    EXPECT_FALSE(w->Menu().SearchAgain->isEnabled());
}

TEST_F(SearchCommands, TypingDoesNotSearchInTheFilterRowNorWhileEditing) {
    TTableWindow* w = Start({test::MakeDbf(m_dir.path(), "t.dbf", 30)});
    w->activateWindow();
    TDBGridP* grid = w->Grid();
    TIncSearch& search = w->SearchCommands().IncSearch();
    w->Menu().Filters->trigger();
    ASSERT_TRUE(grid->InFilterRow());
    grid->View()->setFocus();
    QTest::keyClicks(grid->View(), "r");
    EXPECT_FALSE(search.Searching());
    QTest::keyClick(grid->FilterEditor() ? static_cast<QWidget*>(grid->FilterEditor()) : grid->View(), Qt::Key_Down);
    ASSERT_FALSE(grid->InFilterRow());
    QTest::keyClicks(grid->View(), "r");
    EXPECT_TRUE(search.Searching());
    QTest::keyClick(search.Editor(), Qt::Key_Escape);
    w->Menu().Filters->trigger();  // leaves filters on; Shift+F6 turns them off
    w->Menu().FiltersOff->trigger();

    w->Menu().Editing->trigger();
    grid->View()->setFocus();
    QTest::keyClicks(grid->View(), "r");
    EXPECT_FALSE(search.Searching());
    EXPECT_FALSE(grid->EditorShowing());  // typing never opens the editor either
    // While a record is being edited neither item can act.
    w->Table().Edit();
    EXPECT_FALSE(w->Menu().Search->isEnabled());
    w->Table().Cancel();
    EXPECT_TRUE(w->Menu().Search->isEnabled());
    w->Menu().Editing->trigger();
    QTest::keyClicks(grid->View(), "r");
    EXPECT_TRUE(search.Searching());
}

}  // namespace
}  // namespace korvex
