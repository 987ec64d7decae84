#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QTimer>
#include <QTableView>
#include <QTest>

#include "../QtTestApp.h"
#include "GridTestTables.h"
#include "engine/FieldText.h"
#include "engine/FieldTypes.h"
#include "grid/DBGridP.h"
#include "grid/DBGridInplaceEdit.h"
#include "grid/DataSetModel.h"

namespace korvex {
namespace {

// Five people keyed by NAME, in a grid with editing on, the NAME cell current.
class GridEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_table = std::make_unique<TMemTable>();
        m_table->FieldDefs().Add("NAME", TFieldType::ftString, 20);
        m_table->FieldDefs().Add("QTY", TFieldType::ftInteger);
        m_table->IndexDefs().Add("", "NAME", {TIndexOption::ixPrimary});
        m_table->CreateTable();
        m_table->Open();
        for (int i = 0; i < 5; ++i)
            m_table->AppendRecord({TValue::Text("N" + std::to_string(i)), TValue::Integer(i)});
        m_table->First();
        m_grid.resize(500, 300);
        m_grid.SetDataSet(m_table.get());
        m_grid.show();
        m_grid.View()->setFocus();
    }
    TDBGridInplaceEdit* Editor() { return m_grid.Editor(); }
    // The stored value of a field of the record at a position, read past the edit buffer.
    std::string Stored(int64_t pos, int field) {
        TRecord record;
        m_table->Driver()->ReadRecord(pos, record);
        return ValueToText(record.at(static_cast<size_t>(field)));
    }
    // Presses `key` where the keyboard is (the editor when it shows); answers the text of the
    // error box that came of it (closed at once), empty when none did.
    QString Press(Qt::Key key) {
        QWidget* target = m_grid.EditorShowing() ? static_cast<QWidget*>(Editor()) : m_grid.View();
        return test::PressClosingBox(target, key);
    }
    QStringList StoredNames() {
        QStringList names;
        for (int64_t pos = 0; pos < m_table->RecordCount(); ++pos)
            names << QString::fromStdString(Stored(pos, 0));
        return names;
    }
    std::unique_ptr<TMemTable> m_table;
    TDBGridP m_grid;
};

// Enter moves on as Tab does: past the last column it posts. Escape takes back the typed text
// first, then the record's edit.
TEST_F(GridEditingTest, TypedTextIsPostedByEnterOrByLeavingTheRowAndEscapeCancels) {
    struct TCase {
        const char* name;
        QString typed;
        std::vector<Qt::Key> finish;
        QStringList stored;  // the table's names afterwards, in key order
    };
    const TCase cases[] = {
        {"enter", "A1", {Qt::Key_Return, Qt::Key_Return}, {"A1", "N1", "N2", "N3", "N4"}},
        {"up", "Zed", {Qt::Key_Up}, {"N1", "N2", "N3", "N4", "Zed"}},
        {"escape", "Gone", {Qt::Key_Escape, Qt::Key_Escape}, {"N1", "N2", "N3", "N4", "Zed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_table->First();
        QTest::keyClick(m_grid.View(), Qt::Key_F2);
        ASSERT_TRUE(m_grid.EditorShowing());
        QTest::keyClicks(Editor(), c.typed.left(1));  // the selected text goes
        EXPECT_EQ(m_table->State(), TDataSetState::dsEdit);
        QTest::keyClicks(Editor(), c.typed.mid(1));
        EXPECT_EQ(Editor()->text(), c.typed);
        for (Qt::Key key : c.finish) EXPECT_EQ(Press(key), QString());
        EXPECT_FALSE(m_grid.EditorShowing());
        EXPECT_EQ(m_table->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(StoredNames(), c.stored);
    }
}

TEST_F(GridEditingTest, F2EditsTheFieldsTextAndRefusedTextStaysForCorrection) {
    m_grid.SelectColumnIndex(1);
    QTest::keyClick(m_grid.View(), Qt::Key_F2);
    ASSERT_TRUE(m_grid.EditorShowing());
    EXPECT_EQ(Editor()->text(), "0");
    EXPECT_EQ(Editor()->selectedText(), "0");
    QTest::keyClicks(Editor(), "12x");
    EXPECT_FALSE(Press(Qt::Key_Return).isEmpty());  // the engine's error, in a box
    EXPECT_TRUE(m_grid.EditorShowing());
    EXPECT_EQ(Editor()->text(), "12x");
    EXPECT_EQ(Stored(0, 1), "0");
    EXPECT_FALSE(Press(Qt::Key_Down).isEmpty());  // nor does the row change
    EXPECT_EQ(m_table->RecNo(), 1);
    QTest::keyClick(Editor(), Qt::Key_Backspace);
    EXPECT_EQ(Press(Qt::Key_Return), QString());
    EXPECT_EQ(Stored(0, 1), "12");
}

TEST_F(GridEditingTest, ARefusedPostKeepsTheRecordInEditWithItsValues) {
    QTest::keyClick(m_grid.View(), Qt::Key_F2);
    QTest::keyClicks(Editor(), "N3");  // the key of the fourth record
    EXPECT_EQ(Press(Qt::Key_Return), QString());  // on to QTY
    EXPECT_FALSE(Press(Qt::Key_Return).isEmpty());  // past the last column: the post is refused
    EXPECT_EQ(m_table->State(), TDataSetState::dsEdit);
    EXPECT_EQ(m_table->RecNo(), 1);
    EXPECT_EQ(m_table->FieldByName("NAME").AsString(), "N3");
    EXPECT_EQ(Stored(0, 0), "N0");
    EXPECT_EQ(Press(Qt::Key_Escape), QString());
    EXPECT_EQ(m_table->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(m_table->FieldByName("NAME").AsString(), "N0");
}

// Typing never opens the editor: a character typed on the grid while editing is on is
// dropped, and the record stays as it was. The edit key, Ctrl+V, Shift+Insert and a click on
// the current cell open it.
TEST_F(GridEditingTest, TypingNeverOpensTheEditorTheOtherWaysDo) {
    QGuiApplication::clipboard()->setText(QStringLiteral("Clip"));
    for (const char* typed : {"x", " ", "7", "\b"}) {
        SCOPED_TRACE(typed);
        QTest::keyClicks(m_grid.View(), QString::fromLatin1(typed));
        EXPECT_FALSE(m_grid.EditorShowing());
        EXPECT_EQ(m_table->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(m_table->FieldByName("NAME").AsString(), "N0");
    }
    struct TCase {
        const char* name;
        std::function<void()> open;
        QString text;  // in the editor afterwards
    };
    const TCase cases[] = {
        {"F2", [&] { QTest::keyClick(m_grid.View(), Qt::Key_F2); }, "N0"},
        {"Ctrl+V", [&] { QTest::keyClick(m_grid.View(), Qt::Key_V, Qt::ControlModifier); }, "Clip"},
        {"Shift+Insert", [&] { QTest::keyClick(m_grid.View(), Qt::Key_Insert, Qt::ShiftModifier); }, "Clip"},
        {"click on the current cell", [&] {
             const QModelIndex cell = m_grid.View()->model()->index(m_grid.Model().CurrentRow(), 0);
             QTest::mouseClick(m_grid.View()->viewport(), Qt::LeftButton, {}, m_grid.View()->visualRect(cell).center());
         }, "N0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_TRUE(m_grid.EditorShowing());
        EXPECT_EQ(Editor()->text(), c.text);
        m_grid.CancelEdit();
        m_grid.View()->setFocus();
    }
    // A host that types its rows in (TypingEdits) opens the editor with the character.
    m_grid.TypingEdits = true;
    QTest::keyClicks(m_grid.View(), "Q");
    ASSERT_TRUE(m_grid.EditorShowing());
    EXPECT_EQ(Editor()->text(), "Q");
    m_grid.CancelEdit();
    m_grid.TypingEdits = false;
    m_grid.View()->setFocus();
    // A click on another row only moves there.
    const QModelIndex other = m_grid.View()->model()->index(m_grid.Model().CurrentRow() + 1, 0);
    QTest::mouseClick(m_grid.View()->viewport(), Qt::LeftButton, {}, m_grid.View()->visualRect(other).center());
    EXPECT_FALSE(m_grid.EditorShowing());
    EXPECT_EQ(m_table->FieldByName("NAME").AsString(), "N1");
}

TEST_F(GridEditingTest, NoEditorWithoutEditingOrOnAReadOnlyGrid) {
    m_grid.SetOptions(kDefaultGridOptions & ~dgEditing);
    QTest::keyClick(m_grid.View(), Qt::Key_F2);
    EXPECT_FALSE(m_grid.EditorShowing());
    m_grid.SetOptions(kDefaultGridOptions);
    m_grid.ReadOnly = true;
    QTest::keyClicks(m_grid.View(), "x");
    EXPECT_FALSE(m_grid.EditorShowing());
    EXPECT_EQ(m_table->State(), TDataSetState::dsBrowse);
}

// The table numbers an autoincrement field itself: neither typing, F2 nor a double click opens
// an editor on it, and the record keeps its number.
TEST(GridAutoIncTest, AnAutoincrementCellTakesNoTypedValue) {
    TMemTable table;
    table.FieldDefs().Add("ID", TFieldType::ftAutoInc);
    table.FieldDefs().Add("NAME", TFieldType::ftString, 10);
    table.CreateTable();
    table.Open();
    table.AppendRecord({TValue(), TValue::Text("a")});
    table.First();
    TDBGridP grid;
    grid.resize(400, 200);
    grid.SetDataSet(&table);
    grid.show();
    grid.View()->setFocus();
    grid.SelectColumnIndex(0);
    ASSERT_EQ(grid.CurrentField()->FieldName(), "ID");
    QTest::keyClicks(grid.View(), "7");
    EXPECT_FALSE(grid.EditorShowing());
    EXPECT_FALSE(grid.ShowEditor());
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(table.FieldByName("ID").AsInteger(), 1);
    grid.SelectColumnIndex(1);
    EXPECT_TRUE(grid.ShowEditor()) << "the other fields stay editable";
    grid.CancelEdit();
}

}  // namespace
}  // namespace korvex
