/*
 * Drives the autosize and column-list commands of a table window from outside, through menu items
 * and shortcuts, against dBASE files written into the test's temporary folder. A test first
 * creates its file, then Open starts the program on it and gives the grid the keyboard, and the
 * results are read back from the fields, the grid and the record position. The fixture's m_w holds
 * the window between these steps. Where a command shows a modal window, its answer must be armed
 * before the command is triggered, because the triggering call returns only once that window is
 * closed.
 */
#include "app/ColumnCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include "AppTestSupport.h"
#include "engine/Table.h"
#include "foundation/ui/FloatList.h"
#include "grid/DBGridP.h"

namespace korvex {
namespace {

// dBASE: LONGLABEL (label 9 characters), EIGHTCHR (8) and KEYFLD (6, in an index, so it
// counts 8), each holding 5 characters, except that record 2000 holds 12 in EIGHTCHR.
QString MakeWidthTable(const QString& folder, int count) {
    TTable t;
    t.SetTableType("DBASE");
    t.SetDatabaseName(folder.toStdString() + "/");
    t.SetTableName("w.dbf");
    t.FieldDefs().Add("LONGLABEL", TFieldType::ftString, 20);
    t.FieldDefs().Add("EIGHTCHR", TFieldType::ftString, 20);
    t.FieldDefs().Add("KEYFLD", TFieldType::ftString, 20);
    t.IndexDefs().Add("KEYFLD", "KEYFLD");
    t.CreateTable();
    t.Open();
    // A count of at least 2000 is needed for the long value to exist at all. The keys run from
    // "10001" upwards, so they are distinct and five characters long.
    for (int i = 1; i <= count; ++i)
        t.AppendRecord({TValue::Text("abcde"), TValue::Text(i == 2000 ? "abcdefghijkl" : "abcde"),
                        TValue::Text(std::to_string(10000 + i).substr(0, 5))});
    return QDir(folder).filePath("w.dbf");
}

class ColumnCommandsTest : public test::WindowTest {
protected:
    // The asserts leave this helper alone, not the test that called it. The window must be active
    // and its view focused before keys are sent, or shortcuts would not reach it.
    void Open(const QString& path) {
        m_w = Start({path});
        ASSERT_TRUE(m_w && m_w->Table().Active());
        m_w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_w));
        m_w->Grid()->View()->setFocus();
    }
    // Display widths in characters, in field order, as the fields hold them; the pixel widths of
    // the grid's columns are a separate matter.
    std::vector<int> Widths() const {
        std::vector<int> widths;
        for (int i = 0; i < m_w->Table().FieldCount(); ++i) widths.push_back(m_w->Table().Fields(i).DisplayWidth());
        return widths;
    }
    TTableWindow* m_w = nullptr;
};

TEST_F(ColumnCommandsTest, AutosizeReadsTheFirst1024RecordsAndLetsAShortLabelWin) {
    Open(MakeWidthTable(m_dir.path(), 5000));
    // The 2 extra characters expected for KEYFLD depend on its index being known to the grid, so
    // that is settled first.
    ASSERT_TRUE(m_w->Grid()->IndexField.contains("KEYFLD", Qt::CaseInsensitive));
    // From record 1 this lands on record 10, which the scan has to come back to.
    m_w->Table().MoveBy(9);
    m_w->Grid()->Columns()[1].SetWidth(300);  // as the user's drag leaves it
    ASSERT_TRUE(m_w->Menu().AutoSize->isEnabled());
    QTest::keyClick(m_w->Grid()->View(), Qt::Key_A, Qt::AltModifier);
    Settle();
    // LONGLABEL: 5 against a label of 9 (cut); EIGHTCHR: 5 against 8, the label wins (the
    // 12 characters of record 2000 are never read); KEYFLD: 5 against 6 + 2 for the index.
    EXPECT_EQ(Widths(), (std::vector<int>{5, 8, 8}));
    EXPECT_EQ(m_w->Table().RecNo(), 10);
    EXPECT_EQ(m_w->Table().FieldByName("LONGLABEL").AsString(), "abcde");
    EXPECT_EQ(m_w->focusWidget(), m_w->Grid()->View());  // the keys go on to the grid
    EXPECT_FALSE(m_w->Grid()->Columns()[1].Assigned(cvWidth));  // the column follows its field again
}

TEST_F(ColumnCommandsTest, TheLabelRuleAtItsEdges) {
    // The longest value has 5 characters: a label of 8 wins, a label of 9 is cut.
    struct Case {
        const char* name;
        int width;
    };
    // Against five characters of data, ABCDEFGH (8) is within 5 + 3 and sets the width, while
    // ABCDEFGHI (9) is beyond it and the data's 5 stands. AB is shorter than the data, so 5 stands
    // again.
    const Case cases[] = {{"ABCDE", 5}, {"ABCDEFGH", 8}, {"ABCDEFGHI", 5}, {"AB", 5}};
    TTable t;
    t.SetTableType("DBASE");
    t.SetDatabaseName(m_dir.path().toStdString() + "/");
    t.SetTableName("edges.dbf");
    for (const Case& c : cases) t.FieldDefs().Add(c.name, TFieldType::ftString, 20);
    t.CreateTable();
    t.Open();
    t.AppendRecord({TValue::Text("12345"), TValue::Text("12345"), TValue::Text("12345"), TValue::Text("12345")});
    // The file is closed here before the window opens it under its own table object.
    t.Close();
    Open(m_dir.filePath("edges.dbf"));
    m_w->Menu().AutoSize->trigger();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(m_w->Table().Fields(static_cast<int>(i)).DisplayWidth(), cases[i].width) << cases[i].name;
}

TEST_F(ColumnCommandsTest, EscapeAbandonsAutosizeWithoutChangingWidths) {
    Open(MakeWidthTable(m_dir.path(), 1500));
    // 30 is a width autosize would not arrive at with this data, so a single changed column would
    // show.
    for (int i = 0; i < m_w->Table().FieldCount(); ++i) m_w->Table().Fields(i).SetDisplayWidth(30);
    m_w->Table().MoveBy(4);
    // The key is posted, not clicked: it stays in the queue until the command is running. A
    // keyClick would deliver it at once, before there was a scan to stop.
    QCoreApplication::postEvent(m_w->Grid()->View(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    m_w->Menu().AutoSize->trigger();
    EXPECT_EQ(Widths(), (std::vector<int>{30, 30, 30}));
    EXPECT_EQ(m_w->Table().RecNo(), 5);
    EXPECT_TRUE(m_w->menuBar()->isEnabled());
}

TEST_F(ColumnCommandsTest, ViewColumnListsTheColumnsAndTakesTheGridToTheChosenOne) {
    Open(test::MakeDbf(m_dir.path(), "t.dbf", 3));
    QStringList items;
    QRect placed;
    bool clickToChoose = false;
    // The lambda runs inside the list's own event loop, so it copies what the checks need while
    // the list still exists. Row 1 is then chosen with Enter, which closes the list and lets the
    // F12 call below return.
    test::OnNextModal([&](QWidget* modal) {
        auto* list = qobject_cast<TFloatList*>(modal);
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->List()->count(); ++i) items << list->List()->item(i)->text();
        placed = list->geometry();
        clickToChoose = list->ClickToChoose;
        list->List()->setCurrentRow(1);
        QTest::keyClick(list->List(), Qt::Key_Return);
    });
    QTest::keyClick(m_w->Grid()->View(), Qt::Key_F12);
    EXPECT_EQ(items, (QStringList{"NAME", "QTY"}));
    EXPECT_TRUE(clickToChoose);
    EXPECT_EQ(m_w->Grid()->CurrentColumnIndex(), 1);
    const QRect screen = m_w->screen()->geometry();
    // One pixel of tolerance covers the rounding of the two centres when a width is even in one
    // and odd in the other.
    EXPECT_LE(std::abs(placed.center().x() - m_w->geometry().center().x()), 1);
    EXPECT_GE(placed.left(), screen.left());
    EXPECT_LE(placed.bottom(), screen.bottom() - 32);

    // Escape: nothing moves.
    m_w->Grid()->SelectColumnIndex(0);
    m_w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_w));
    // Column 0 is current already, so the index check below would also pass if no list had
    // appeared; this flag rules that out.
    bool shown = false;
    test::OnNextModal([&](QWidget* modal) {
        auto* list = qobject_cast<TFloatList*>(modal);
        ASSERT_NE(list, nullptr);
        shown = true;
        QTest::keyClick(list->List(), Qt::Key_Escape);
    });
    QTest::keyClick(m_w->Grid()->View(), Qt::Key_F12);
    EXPECT_TRUE(shown);
    EXPECT_EQ(m_w->Grid()->CurrentColumnIndex(), 0);
}

TEST_F(ColumnCommandsTest, ViewColumnWithoutColumnsSaysSo) {
    Open(test::MakeDbf(m_dir.path(), "t.dbf", 3));
    for (int i = 0; i < m_w->Table().FieldCount(); ++i) m_w->Table().Fields(i).SetVisible(false);
    // Hiding the fields is followed by a layout request, and the assert below confirms the grid
    // has dropped its columns before the command runs.
    m_w->Grid()->RequestLayout();
    ASSERT_EQ(m_w->Grid()->Columns().Count(), 0);
    // Must be alive before the trigger, since its timer is what closes the message box that holds
    // the call up.
    const test::TBoxAnswerer answerer({QMessageBox::Ok});
    m_w->Menu().ViewColumn->trigger();
    EXPECT_EQ(answerer.Texts, QStringList{"No columns..."});
}

TEST_F(ColumnCommandsTest, TheItemsWaitForAnOpenTable) {
    // Started directly because Open asserts an active table, and here the window has to begin
    // without one.
    m_w = Start({});
    EXPECT_FALSE(m_w->Menu().AutoSize->isEnabled());
    EXPECT_FALSE(m_w->Menu().ViewColumn->isEnabled());
    m_w->OpenTableFile(test::MakeDbf(m_dir.path(), "t.dbf", 3));
    EXPECT_TRUE(m_w->Menu().AutoSize->isEnabled());
    EXPECT_TRUE(m_w->Menu().ViewColumn->isEnabled());
}

}  // namespace
}  // namespace korvex
