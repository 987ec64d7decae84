#include <gtest/gtest.h>

#include <QTableView>
#include <QTest>

#include "AppTestSupport.h"
#include "app/TableWindow.h"
#include "engine/Table.h"
#include "grid/DBGridInplaceEdit.h"
#include "grid/DBGridP.h"

namespace korvex {
namespace {

class WindowEditorTest : public test::WindowTest {};

// A table's own columns carry no pick list, button or mask: in a table window the editor is
// the plain one, with no list to drop down, and what is typed is posted as typed.
TEST_F(WindowEditorTest, TheWindowsColumnsKeepThePlainEditor) {
    TTableWindow* w = Start({test::MakeDbf(m_dir.path(), "t.dbf", 3)});
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    TDBGridP& grid = *w->Grid();
    grid.View()->setFocus();
    QTest::keyClick(grid.View(), Qt::Key_F9);
    QTest::keyClick(grid.View(), Qt::Key_F2);
    ASSERT_TRUE(grid.EditorShowing());
    TDBGridInplaceEdit& editor = *grid.Editor();
    EXPECT_EQ(editor.EditStyle(), TDBGridInplaceEdit::TEditStyle::Plain);
    EXPECT_EQ(editor.ButtonWidth(), 0);
    EXPECT_TRUE(editor.inputMask().isEmpty());
    EXPECT_EQ(editor.PickList(), nullptr);
    QTest::keyClicks(&editor, "Plain");
    QTest::keyClick(&editor, Qt::Key_Return);  // into the field, on to the next column
    QTest::keyClick(grid.View(), Qt::Key_Return, Qt::ControlModifier);  // Commands > Post
    Settle();
    EXPECT_FALSE(grid.EditorShowing());
    TTable reader;
    reader.SetDatabaseName(m_dir.path().toStdString() + "/");
    reader.SetTableName("t.dbf");
    reader.Open();
    EXPECT_EQ(reader.FieldByName("NAME").AsString(), "Plain");
}

}  // namespace
}  // namespace korvex
