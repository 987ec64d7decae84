/*
 * Checks editing, the cell clipboard and record deletion in a table window by pressing keys and
 * triggering menu items as a user would. The fixture opens a small table and keeps the window in
 * m_w; Press sends a key to the editor when it shows and to the grid view otherwise. An edit
 * passes through three places, the editor's text, the record buffer and the file, and the tests
 * tell them apart: Editor()->text(), then Name(), then a second TTable that reads the stored file.
 * Editing starts switched off, so tests that change data turn it on first.
 */
#include "app/GridCommands.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "engine/Table.h"
#include "grid/DBGridP.h"
#include "grid/DBGridInplaceEdit.h"

namespace korvex {
namespace {

// A window on a three-record dBASE table (NAME "R0".."R2", QTY 0..2), active, its grid
// holding the keyboard on the first record's NAME cell.
class GridCommandsTest : public test::WindowTest {
protected:
    void SetUp() override {
        // The base set-up comes first because it asserts that the temporary folder exists, and the
        // table is written there.
        test::WindowTest::SetUp();
        m_path = test::MakeDbf(m_dir.path(), "t.dbf", 3);
        m_w = Start({m_path});
        ASSERT_NE(m_w, nullptr);
        m_w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_w));
        // Focus is given after the window is active, and the queued events are then run, so the
        // first key of a test finds the grid ready.
        View()->setFocus();
        Settle();
    }
    QTableView* View() const { return m_w->Grid()->View(); }
    TTable& Table() const { return m_w->Table(); }
    std::string Name() const { return Table().FieldByName("NAME").AsString(); }
    // Presses a key where the keyboard is (the editor when it shows).
    void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Chosen anew at each press, because an earlier key may have opened or closed the editor.
        QWidget* target = m_w->Grid()->EditorShowing() ? static_cast<QWidget*>(m_w->Grid()->Editor()) : View();
        QTest::keyClick(target, key, mods);
        Settle();
    }
    // The first record's NAME and QTY as another reader of the file sees them.
    std::pair<std::string, std::string> StoredFirst() const {
        // A fresh table object opens the file, so changes still waiting in the window's record
        // buffer do not appear here. The values are those of the record it stands on after
        // opening, the first.
        TTable reader;
        reader.SetDatabaseName(m_dir.path().toStdString() + "/");
        reader.SetTableName("t.dbf");
        reader.Open();
        return {reader.FieldByName("NAME").AsString(), reader.FieldByName("QTY").AsString()};
    }
    // Presses a key; a message box it brings up is answered with `answer` and its text kept.
    QString PressAnswering(Qt::Key key, Qt::KeyboardModifiers mods, QMessageBox::StandardButton answer) {
        // Stays empty when the key brings up no box, so comparing the result with a text also
        // proves that a box was shown.
        QString boxText;
        QTimer answerer;  // lives only as long as this press
        // The press does not return while a box is open, so the answer has to come from a timer
        // running in the box's own event loop. The text is copied before the click, since the box
        // may be gone afterwards. A box without the wanted button is closed instead.
        QObject::connect(&answerer, &QTimer::timeout, [&boxText, answer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxText = box->text();
                if (QAbstractButton* button = box->button(answer)) button->click();
                else box->close();
            }
        });
        answerer.start(10);
        Press(key, mods);
        return boxText;
    }
    // Counts through a separate reader, so a deletion is seen here only once it has reached the
    // file.
    int64_t StoredCount() const {
        TTable reader;
        reader.SetDatabaseName(m_dir.path().toStdString() + "/");
        reader.SetTableName("t.dbf");
        reader.Open();
        return reader.RecordCount();
    }
    QString m_path;
    TTableWindow* m_w = nullptr;
};

TEST_F(GridCommandsTest, TheGridStartsReadOnlyAndF9TogglesEditingWithTheBevel) {
    TDBGridP& grid = *m_w->Grid();
    EXPECT_FALSE(m_w->Menu().Editing->isChecked());
    EXPECT_TRUE(m_w->Menu().Editing->isEnabled());
    EXPECT_FALSE(grid.Options & dgEditing);
    EXPECT_EQ(m_w->StatusPanel(0)->frameShape(), QFrame::NoFrame);
    // A letter, a space, F2 and Delete are four different ways into a cell; with editing off none
    // may open the editor or move the table out of browse state.
    for (Qt::Key key : {Qt::Key_X, Qt::Key_Space, Qt::Key_F2, Qt::Key_Delete}) {
        Press(key);
        EXPECT_FALSE(grid.EditorShowing()) << key;
        EXPECT_EQ(Table().State(), TDataSetState::dsBrowse) << key;
    }
    EXPECT_EQ(Name(), "R0");

    Press(Qt::Key_F9);
    EXPECT_TRUE(m_w->Menu().Editing->isChecked());
    EXPECT_TRUE(grid.Options & dgEditing);
    EXPECT_EQ(m_w->StatusPanel(0)->frameShape(), QFrame::Panel);
    EXPECT_EQ(m_w->StatusPanel(0)->frameShadow(), QFrame::Sunken);
    Press(Qt::Key_F2);
    ASSERT_TRUE(grid.EditorShowing());
    // The result expected further down is "Typed" and not "R0Typed": F2 leaves the old text
    // selected, so typing replaces it.
    QTest::keyClicks(grid.Editor(), "Typed");
    EXPECT_EQ(m_w->StatusText(0), "E");

    // Leaving the mode keeps the typed text in the record, ready to post.
    Press(Qt::Key_F9);
    EXPECT_FALSE(m_w->Menu().Editing->isChecked());
    EXPECT_FALSE(grid.Options & dgEditing);
    EXPECT_FALSE(grid.EditorShowing());
    EXPECT_EQ(m_w->StatusPanel(0)->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(Name(), "Typed");
    ASSERT_TRUE(m_w->Menu().Post->isEnabled());
    Press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Table().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(m_w->StatusText(0), "");
    EXPECT_FALSE(m_w->Menu().Post->isEnabled());
    // Name() would give this text before posting too; reading the file is what shows that
    // Ctrl+Enter stored it.
    EXPECT_EQ(StoredFirst().first, "Typed");
}

TEST_F(GridCommandsTest, TheCellClipboardActsOnTheCurrentCellOnlyWhenItMay) {
    enum Via { kMenu, kKey };
    struct Case {
        const char* name;
        bool editing;
        // A pointer to member lets the table of cases name a menu item without a window; it is
        // applied to the live menu in the loop. Null means the case goes by key.
        QAction* TTableWindowMenu::*item;  // with kMenu
        Qt::Key key;                       // with kKey
        Qt::KeyboardModifiers mods;
        const char* cell;       // NAME afterwards
        const char* clipboard;  // the clipboard afterwards
    };
    const Case cases[] = {
        {"copy", false, &TTableWindowMenu::Copy, {}, {}, "R0", "R0"},
        {"Ctrl+C", false, nullptr, Qt::Key_C, Qt::ControlModifier, "R0", "R0"},
        {"Ctrl+Insert", false, nullptr, Qt::Key_Insert, Qt::ControlModifier, "R0", "R0"},
        {"paste, read-only", false, &TTableWindowMenu::Paste, {}, {}, "R0", "Clip"},
        {"Ctrl+V, read-only", false, nullptr, Qt::Key_V, Qt::ControlModifier, "R0", "Clip"},
        {"delete, read-only", false, &TTableWindowMenu::Delete, {}, {}, "R0", "Clip"},
        {"Delete, read-only", false, nullptr, Qt::Key_Delete, {}, "R0", "Clip"},
        {"cut, read-only", false, &TTableWindowMenu::Cut, {}, {}, "R0", "Clip"},
        {"paste", true, &TTableWindowMenu::Paste, {}, {}, "Clip", "Clip"},
        {"Ctrl+V", true, nullptr, Qt::Key_V, Qt::ControlModifier, "Clip", "Clip"},
        {"Shift+Insert", true, nullptr, Qt::Key_Insert, Qt::ShiftModifier, "Clip", "Clip"},
        {"delete", true, &TTableWindowMenu::Delete, {}, {}, "", "Clip"},
        {"Delete", true, nullptr, Qt::Key_Delete, {}, "", "Clip"},
        {"cut", true, &TTableWindowMenu::Cut, {}, {}, "", "R0"},
        {"Shift+Delete", true, nullptr, Qt::Key_Delete, Qt::ShiftModifier, "", "R0"},
        {"Ctrl+X", true, nullptr, Qt::Key_X, Qt::ControlModifier, "", "R0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_w->SetEditing(c.editing);
        // Set again for every case, so a clipboard reading "R0" afterwards can only come from this
        // case's copy or cut.
        QApplication::clipboard()->setText(QStringLiteral("Clip"));
        Settle();
        if (c.item) {
            QAction* action = m_w->Menu().*c.item;
            const bool changes = c.item != &TTableWindowMenu::Copy;
            // Copy changes nothing and stays enabled in both modes; the other three follow the
            // editing flag. For "paste, read-only" that makes false || false, so the item must be
            // disabled.
            EXPECT_EQ(action->isEnabled(), !changes || c.editing);
            action->trigger();
        } else {
            Press(c.key, c.mods);
        }
        EXPECT_EQ(Name(), c.cell);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.clipboard);
        EXPECT_EQ(Table().FieldByName("QTY").AsInteger(), 0);  // only the current cell
        // The cell's text decides the expected state: still "R0" means no edit was begun, while
        // "Clip" or an empty cell means the record is changed but not yet posted.
        EXPECT_EQ(Table().State(), Name() == "R0" ? TDataSetState::dsBrowse : TDataSetState::dsEdit);
        EXPECT_FALSE(m_w->Grid()->EditorShowing());
        // The cases share one window and one record. Cancelling brings NAME back to "R0", which
        // the next case starts from.
        if (Table().State() != TDataSetState::dsBrowse) Table().Cancel();
    }
}

TEST_F(GridCommandsTest, ClipboardKeysBelongToTheEditorWhileItShowsAndPostsReadBack) {
    TDBGridP& grid = *m_w->Grid();
    m_w->SetEditing(true);
    QApplication::clipboard()->setText(QStringLiteral("Clip"));
    Press(Qt::Key_F2);
    ASSERT_TRUE(grid.EditorShowing());
    // Brings the items up to date with the editor showing, as the checks that follow read their
    // enabled state directly.
    m_w->GridCommands().UpdateEditMenu();
    for (QAction* a : {m_w->Menu().Copy, m_w->Menu().Paste, m_w->Menu().Cut, m_w->Menu().Delete})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // Sent to the editor, because Press sees it showing. In the grid the same key would clear the
    // cell.
    Press(Qt::Key_Delete);  // the editor's own Delete: its selected text goes
    EXPECT_TRUE(grid.EditorShowing());
    EXPECT_EQ(grid.Editor()->text(), "");
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(grid.Editor()->text(), "Clip");
    EXPECT_EQ(Name(), "R0");  // not written until the editor's text goes back
    // One key does both steps: the editor's text goes into the record, then the record is posted
    // to the file.
    Press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(grid.EditorShowing());
    EXPECT_EQ(StoredFirst(), std::make_pair(std::string("Clip"), std::string("0")));

    // Delete in the grid clears the cell alone; the record is kept.
    grid.SelectColumnIndex(1);
    // Column 1 is QTY, so an empty number is stored while NAME keeps "Clip".
    Press(Qt::Key_Delete);
    Press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(StoredFirst(), std::make_pair(std::string("Clip"), std::string("")));
    EXPECT_EQ(Table().RecordCount(), 3);
}

TEST_F(GridCommandsTest, APasteTheFieldRefusesShowsTheEnginesTextAndChangesNothing) {
    m_w->SetEditing(true);
    m_w->Grid()->SelectColumnIndex(1);
    // Text that QTY, an integer field, cannot take.
    QApplication::clipboard()->setText(QStringLiteral("not a number"));
    QString boxText;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&boxText] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxText = box->text();
            box->close();
        }
    });
    // Started before the paste, since the error box holds up trigger() until something closes it.
    closer.start(10);
    m_w->Menu().Paste->trigger();
    // Asks for some text without fixing its wording, which belongs to the engine.
    EXPECT_FALSE(boxText.isEmpty());
    EXPECT_EQ(Table().FieldByName("QTY").AsInteger(), 0);
    EXPECT_EQ(Name(), "R0");
}

TEST_F(GridCommandsTest, CtrlDeleteAsksDeleteRecordAndDeletesOnlyOnYes) {
    m_w->SetEditing(true);
    // Answering No comes first, so the same three records are there for the second press.
    EXPECT_EQ(PressAnswering(Qt::Key_Delete, Qt::ControlModifier, QMessageBox::No), "Delete record?");
    EXPECT_EQ(StoredCount(), 3);
    EXPECT_EQ(Name(), "R0");

    EXPECT_EQ(PressAnswering(Qt::Key_Delete, Qt::ControlModifier, QMessageBox::Yes), "Delete record?");
    EXPECT_EQ(StoredCount(), 2);
    // With R0 deleted, a new reader finds R1 as its first record.
    EXPECT_EQ(StoredFirst().first, "R1");
    EXPECT_EQ(m_w->StatusText(1), "2 R");
}

}  // namespace
}  // namespace korvex
