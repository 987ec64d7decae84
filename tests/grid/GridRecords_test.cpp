// The grid's keys on records: inserting, appending, Tab and Enter, Escape, the Ctrl keys and
// the multi-selection, pressed on the grid's view as a user presses them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "../QtTestApp.h"
#include "GridTestTables.h"
#include "engine/FieldText.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/DBGridInplaceEdit.h"
#include "grid/GridProgress.h"

namespace korvex {
namespace {

// Thirty people (NAME "N0".."N29", CITY, QTY, DONE) in a grid with editing on.
class GridRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_table = test::MakePeople(30);
        m_grid.resize(500, 300);
        m_grid.SetDataSet(m_table.get());
        m_grid.show();
        m_grid.View()->setFocus();
    }
    // Presses a key where the keyboard is (the editor when it shows); a message box it brings
    // up is answered with `answer`, and its text kept in m_boxText.
    void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier,
               QMessageBox::StandardButton answer = QMessageBox::Yes) {
        const test::TBoxAnswerer answerer({answer});
        QWidget* target = m_grid.EditorShowing() ? static_cast<QWidget*>(m_grid.Editor()) : m_grid.View();
        QTest::keyClick(target, key, mods);
        m_boxText << answerer.Texts;
    }
    std::string Name() const { return m_table->FieldByName("NAME").AsString(); }
    QString Cell(int row, int column) const {
        return m_grid.Model().data(m_grid.Model().index(row, column)).toString();
    }
    std::string Selected() const {
        std::string names;
        TBookmarkGuardless back(*m_table);
        for (int i = 0; i < m_grid.SelectedRows().Count(); ++i) {
            m_table->GotoBookmark(m_grid.SelectedRows().Item(i));
            names += (names.empty() ? "" : " ") + Name();
        }
        return names;
    }
    // Returns to the record that was current (the selection's names are read by moving).
    struct TBookmarkGuardless {
        explicit TBookmarkGuardless(TDataSet& dataSet) : ds(dataSet), bookmark(dataSet.GetBookmark()) {}
        ~TBookmarkGuardless() { ds.GotoBookmark(bookmark); }
        TDataSet& ds;
        TBookmark bookmark;
    };
    std::unique_ptr<TMemTable> m_table;
    TDBGridP m_grid;
    QStringList m_boxText;
};

TEST_F(GridRecordsTest, InsertShowsTheNewRecordInPlaceAndAnUntouchedOneGoesOnUp) {
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    ASSERT_EQ(Name(), "N2");
    const int rows = m_grid.Model().rowCount();
    Press(Qt::Key_Insert);
    ASSERT_EQ(m_table->State(), TDataSetState::dsInsert);
    // The new record stands where N2 stood; N2 and the rest move one row down.
    EXPECT_EQ(m_grid.Model().CurrentRow(), 2);
    EXPECT_EQ(Cell(2, 0), "");
    EXPECT_EQ(Cell(3, 0), "N2");
    EXPECT_EQ(Cell(1, 0), "N1");
    EXPECT_EQ(m_grid.Model().rowCount(), rows);
    Press(Qt::Key_Up);  // untouched: it goes, and the row above becomes current
    EXPECT_EQ(m_table->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Name(), "N1");
    EXPECT_EQ(Cell(2, 0), "N2");
    EXPECT_EQ(m_table->RecordCount(), 30);
}

TEST_F(GridRecordsTest, DownAtTheEndAppendsOnlyWhenTheGridMayAndUpCancels) {
    struct TCase {
        const char* name;
        unsigned options;
        bool readOnly;
        bool appends;
    };
    const TCase cases[] = {
        {"editing", kDefaultGridOptions, false, true},
        {"editing off", kDefaultGridOptions & ~dgEditing, false, false},
        {"auto append off", kDefaultGridOptions | dgDisableAutoAppend, false, false},
        {"read-only grid", kDefaultGridOptions, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_grid.SetOptions(c.options);
        m_grid.ReadOnly = c.readOnly;
        m_table->Last();
        Press(Qt::Key_Down);
        EXPECT_EQ(m_table->State(), c.appends ? TDataSetState::dsInsert : TDataSetState::dsBrowse);
        if (!c.appends) continue;
        // The new record is the last row; a second Down leaves the untouched record be.
        EXPECT_EQ(m_grid.Model().CurrentRow(), m_grid.Model().rowCount() - 1);
        EXPECT_EQ(Cell(m_grid.Model().CurrentRow() - 1, 0), "N29");
        Press(Qt::Key_Down);
        EXPECT_EQ(m_table->State(), TDataSetState::dsInsert);
        Press(Qt::Key_Up);
        EXPECT_EQ(m_table->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(Name(), "N29");
        EXPECT_EQ(m_table->RecordCount(), 30);
    }
}

TEST_F(GridRecordsTest, TabPastTheLastColumnPostsAndMovesOnAndShiftTabComesBack) {
    m_grid.SelectColumnIndex(2);  // QTY
    Press(Qt::Key_F2);
    QTest::keyClicks(m_grid.Editor(), "77");
    Press(Qt::Key_Tab);  // to DONE, the record still being edited
    EXPECT_EQ(m_grid.CurrentColumnIndex(), 3);
    EXPECT_EQ(m_table->State(), TDataSetState::dsEdit);
    Press(Qt::Key_Tab);  // past the last column: posted, next record, first column
    EXPECT_EQ(m_table->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Name(), "N1");
    EXPECT_EQ(m_grid.CurrentColumnIndex(), 0);
    m_table->First();
    EXPECT_EQ(m_table->FieldByName("QTY").AsInteger(), 77);
    m_table->Next();
    Press(Qt::Key_Tab, Qt::ShiftModifier);  // before the first column: previous record, last column
    EXPECT_EQ(Name(), "N0");
    EXPECT_EQ(m_grid.CurrentColumnIndex(), 3);
}

TEST_F(GridRecordsTest, EnterActsAsTabWithEnterIsTabAndOnTheLastRecordAppends) {
    Press(Qt::Key_Return);
    EXPECT_EQ(m_grid.CurrentColumnIndex(), 1);
    m_table->Last();
    m_grid.SelectColumnIndex(3);
    Press(Qt::Key_Return);  // past the last column of the last record: a new record
    EXPECT_EQ(m_table->State(), TDataSetState::dsInsert);
    EXPECT_EQ(m_grid.CurrentColumnIndex(), 0);
    m_grid.SetOptions(kDefaultGridOptions & ~dgEnterIsTab);
    Press(Qt::Key_Escape);
    Press(Qt::Key_Return);  // without it, Enter opens the editor and closes it again
    EXPECT_TRUE(m_grid.EditorShowing());
    Press(Qt::Key_Return);
    EXPECT_FALSE(m_grid.EditorShowing());
    EXPECT_EQ(m_grid.CurrentColumnIndex(), 0);
}

TEST_F(GridRecordsTest, EscapeFirstTakesBackTheTypedTextThenCancelsTheEdit) {
    Press(Qt::Key_F2);
    QTest::keyClick(m_grid.Editor(), Qt::Key_End);
    QTest::keyClicks(m_grid.Editor(), "x");
    Press(Qt::Key_Tab);  // "N0x" written to the field
    Press(Qt::Key_F2);
    QTest::keyClicks(m_grid.Editor(), "Olomouc");
    Press(Qt::Key_Escape);
    EXPECT_FALSE(m_grid.EditorShowing());
    EXPECT_EQ(m_table->State(), TDataSetState::dsEdit);
    EXPECT_EQ(m_table->FieldByName("CITY").AsString(), "Praha");
    EXPECT_EQ(Name(), "N0x");
    Press(Qt::Key_Escape);
    EXPECT_EQ(m_table->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Name(), "N0");
}

TEST_F(GridRecordsTest, CtrlKeysMoveToTheEdgesOfTheRowsAndColumns) {
    const int rows = m_grid.Model().rowCount();
    ASSERT_GT(rows, 3);
    ASSERT_LT(rows, 30);
    m_grid.SetLockedCols(2);
    m_grid.SelectColumnIndex(2);
    struct TCase {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::string name;
        int column;
    };
    const TCase cases[] = {
        {Qt::Key_End, Qt::ControlModifier, "N29", 2},
        {Qt::Key_Home, Qt::ControlModifier, "N0", 2},
        {Qt::Key_PageDown, Qt::ControlModifier, "N" + std::to_string(rows - 1), 2},
        {Qt::Key_Up, Qt::ControlModifier, "N0", 2},
        {Qt::Key_Down, Qt::ControlModifier, "N" + std::to_string(rows - 1), 2},
        {Qt::Key_Right, Qt::ControlModifier, "N" + std::to_string(rows - 1), 3},
        {Qt::Key_Left, Qt::ControlModifier, "N" + std::to_string(rows - 1), 2},
        {Qt::Key_End, Qt::NoModifier, "N" + std::to_string(rows - 1), 3},
        {Qt::Key_Home, Qt::NoModifier, "N" + std::to_string(rows - 1), 2},
    };
    for (const auto& c : cases) {
        Press(c.key, c.mods);
        EXPECT_EQ(Name(), c.name) << QKeySequence(c.key | c.mods).toString().toStdString();
        EXPECT_EQ(m_grid.CurrentColumnIndex(), c.column) << QKeySequence(c.key | c.mods).toString().toStdString();
    }
    m_grid.SetLockedCols(3);  // one unlocked column: Home and End go to the first and last record
    Press(Qt::Key_End);
    EXPECT_EQ(Name(), "N29");
}

TEST_F(GridRecordsTest, ShiftMovesSelectClicksToggleAndPlainMovesClear) {
    m_grid.SetOptions(kDefaultGridOptions | dgMultiSelect);
    Press(Qt::Key_Down, Qt::ShiftModifier);
    Press(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), "N0 N1 N2");
    Press(Qt::Key_Up, Qt::ShiftModifier);  // back towards the anchor: N2 is left out again
    EXPECT_EQ(Selected(), "N0 N1");
    EXPECT_TRUE(m_grid.RowSelected(0));
    EXPECT_FALSE(m_grid.RowSelected(2));
    Press(Qt::Key_Down);
    EXPECT_EQ(Selected(), "");
    Press(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(m_grid.SelectedRows().Count(), m_grid.Model().WindowSize() + 1);

    const auto click = [this](int row, Qt::KeyboardModifiers mods) {
        const QRect cell = m_grid.View()->visualRect(m_grid.Model().index(row, 1));
        QTest::mouseClick(m_grid.View()->viewport(), Qt::LeftButton, mods, cell.center());
    };
    m_table->First();
    click(1, Qt::NoModifier);
    EXPECT_EQ(Selected(), "N1");
    click(3, Qt::ControlModifier);
    click(4, Qt::ControlModifier);
    click(3, Qt::ControlModifier);
    EXPECT_EQ(Selected(), "N1 N4");
    click(6, Qt::ShiftModifier);  // from the current record (N3) down to the clicked one
    EXPECT_EQ(Selected(), "N1 N3 N4 N5 N6");
    EXPECT_EQ(Name(), "N6");
    m_grid.SetOptions(kDefaultGridOptions);
    EXPECT_EQ(m_grid.SelectedRows().Count(), 0);
}

TEST_F(GridRecordsTest, CtrlDeleteOfASelectionAsksOnceAndDeletesWhatTheHostAccepts) {
    m_grid.SetOptions(kDefaultGridOptions | dgMultiSelect);
    m_table->SetRecNo(5);
    for (int i = 0; i < 3; ++i) Press(Qt::Key_Down, Qt::ShiftModifier);  // N4..N7
    m_grid.OnMultiSelectChange = [this](TGridSelectChange change, int, bool, bool& accept) {
        if (change == TGridSelectChange::scDelete && Name() == "N6") accept = false;
    };
    Press(Qt::Key_Delete, Qt::ControlModifier, QMessageBox::No);
    EXPECT_EQ(m_boxText, QStringList{"Delete all selected records?"});
    EXPECT_EQ(m_table->RecordCount(), 30);
    Press(Qt::Key_Delete, Qt::ControlModifier, QMessageBox::Yes);
    EXPECT_EQ(m_table->RecordCount(), 27);
    EXPECT_EQ(Selected(), "N6");  // refused: still there, still selected
    m_grid.OnMultiSelectChange = nullptr;
    m_boxText.clear();
    Press(Qt::Key_Delete, Qt::ControlModifier, QMessageBox::Yes);  // one selected: the plain question
    EXPECT_EQ(m_boxText, QStringList{"Delete record?"});
    EXPECT_EQ(m_table->RecordCount(), 26);
    EXPECT_FALSE(m_table->Locate("NAME", TValue::Text("N6")));
}

// A host that stops the loop after a number of steps.
class TStopAfter : public TGridProgress {
public:
    explicit TStopAfter(int64_t limit) : m_limit(limit) {}
    void Begin(const QString& what, int64_t total) override {
        What = what;
        Total = total;
        ++Begun;
    }
    bool Step(int64_t done) override { return done < m_limit; }
    void End() override { ++Ended; }
    QString What;
    int64_t Total = 0;
    int Begun = 0, Ended = 0;

private:
    int64_t m_limit;
};

TEST(GridManyRecordsTest, SelectingAllAndDeletingThemReportsAndStopsLeavingTheRestInPlace) {
    auto table = test::MakePeople(5000);
    TDBGridP grid;
    grid.resize(400, 200);
    grid.SetDataSet(table.get());
    grid.show();
    grid.SetOptions(kDefaultGridOptions | dgMultiSelect);
    TStopAfter unlimited(INT64_MAX);
    grid.Progress = &unlimited;
    QTest::keyClick(grid.View(), Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(grid.SelectedRows().Count(), 5000);
    EXPECT_EQ(table->RecNo(), 5000);
    EXPECT_EQ(unlimited.What, "Selecting records...");
    EXPECT_EQ(unlimited.Begun, 1);
    EXPECT_EQ(unlimited.Ended, 1);

    TStopAfter stop(1024);
    grid.Progress = &stop;
    test::OnNextModal([](QWidget* box) {
        static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    QTest::keyClick(grid.View(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(stop.What, "Deleting records...");
    EXPECT_EQ(stop.Ended, 1);
    // Stopped at the 1024th step: the records not reached are all there, still selected.
    EXPECT_EQ(table->RecordCount(), 5000 - 1024);
    EXPECT_EQ(grid.SelectedRows().Count(), 5000 - 1024);
    table->Last();
    EXPECT_EQ(table->FieldByName("NAME").AsString(), "N3975");
    table->First();
    EXPECT_EQ(table->FieldByName("NAME").AsString(), "N0");
    grid.Progress = nullptr;
}

TEST_F(GridRecordsTest, TheWheelMovesThroughRecordsOnlyWhileBrowsing) {
    const auto turn = [&](int notches) {
        const QPoint at = m_grid.View()->viewport()->rect().center();
        QWheelEvent wheel(at, m_grid.View()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_grid.View()->viewport(), &wheel);
    };
    turn(-2);  // towards the user: on by two records
    EXPECT_EQ(Name(), "N2");
    turn(1);
    EXPECT_EQ(Name(), "N1");
    Press(Qt::Key_F2);
    QTest::keyClicks(m_grid.Editor(), "x");
    Press(Qt::Key_Return);  // written into the record, which is still being edited
    ASSERT_EQ(m_table->State(), TDataSetState::dsEdit);
    turn(-3);  // neither posts nor moves
    EXPECT_EQ(m_table->State(), TDataSetState::dsEdit);
    m_table->Cancel();
    EXPECT_EQ(Name(), "N1");
}

}  // namespace
}  // namespace korvex
