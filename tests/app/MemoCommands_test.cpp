/*
 * Drives the memo windows of a table window with real key presses, mouse clicks and menu actions,
 * and checks what reaches the screen, the clipboard and the disk. The fixture writes a small
 * Paradox table, opens it in a window and gives the tests helpers to open a memo, type in it and
 * read a stored value back. An edit in a memo window puts the shared table into dsEdit; nothing
 * counts as stored until it is posted, which Stored checks through a second dataset. Settle
 * follows most input, so that pending events are handled before the checks. The last test repeats
 * the round trip on a dBASE table.
 */
#include "app/MemoCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include "../engine/paradox/ParadoxTestSupport.h"
#include "AppTestSupport.h"
#include "app/FloatMemo.h"
#include "app/GridCommands.h"
#include "engine/Table.h"
#include "engine/TableFormat.h"
#include "foundation/ui/FloatList.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "support/CrossCheck.h"

namespace korvex {
namespace {

// Zero-based positions in the field list that MakeMemoTable creates, where ID is 0 and NAME is 1.
// Reordering that list means changing these too.
constexpr int kNotes = 2, kFmt = 3, kPic = 4;
const std::string kFmtBytes = "{\\rtf1 formatted}";
// The length is given because the bytes end in three zeros: built from the bare literal, the
// string would stop at the first zero and hold 8 bytes instead of 11.
const std::string kPicBytes = std::string("\x89PNG\r\n\x1a\n\0\0\0", 11);

// A keyed Paradox table ID, NAME, NOTES (memo), FMT (formatted memo), PIC (graphic) with two
// records; the first memo's lines end with "\r\n".
QString MakeMemoTable(const QString& folder) {
    const std::string path = QDir(folder).filePath("m.db").toStdString();
    FindTableFormat(".db")->Create(path,
                                   {test::Field("ID", TFieldType::ftInteger), test::Field("NAME", TFieldType::ftString, 20),
                                    test::Field("NOTES", TFieldType::ftMemo, 10), test::Field("FMT", TFieldType::ftFmtMemo, 10),
                                    test::Field("PIC", TFieldType::ftGraphic, 10)},
                                   {test::IndexDef("", "ID", {TIndexOption::ixPrimary})}, {});
    // t is local, so it is destroyed on return, before SetUp opens the same file in a window.
    TTable t;
    t.SetDatabaseName(folder.toStdString() + "/");
    t.SetTableName("m.db");
    t.Open();
    t.AppendRecord({TValue::Integer(1), TValue::Text("one"), TValue::Text("first\r\nline"), TValue::Bytes(kFmtBytes),
                    TValue::Bytes(kPicBytes)});
    // FMT and PIC stay null here, so the tests that need their bytes work on record 1.
    t.AppendRecord({TValue::Integer(2), TValue::Text("two"), TValue::Text("second"), TValue(), TValue()});
    return QString::fromStdString(path);
}

class MemoCommandsTest : public test::WindowTest {
protected:
    // The table must be on disk before Start gets its path. A failed assertion here makes
    // GoogleTest skip the test body, so no test runs with a null m_w.
    void SetUp() override {
        test::WindowTest::SetUp();
        m_path = MakeMemoTable(m_dir.path());
        m_w = Start({m_path});
        ASSERT_TRUE(m_w && m_w->Table().Active());
        Activate(m_w);
        View()->setFocus();
    }
    // Key presses that act as shortcuts need an active window, so this waits for the activation
    // instead of just asking for it. It returns void because ASSERT_TRUE needs that, and a failure
    // leaves this helper, not the calling test.
    static void Activate(QWidget* window) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    QTableView* View() const { return m_w->Grid()->View(); }
    TMemoCommands& Memos() const { return m_w->MemoCommands(); }
    // The stored value of a field of record ID `id`, read by another dataset.
    std::string Stored(int id, const char* field) const {
        // A dataset of its own sees what was posted, not the text waiting in the window's edit.
        // AsBytes keeps "\r\n" apart from "\n", which the editor's text does not.
        TTable reader;
        reader.SetDatabaseName(m_dir.path().toStdString() + "/");
        reader.SetTableName("m.db");
        reader.Open();
        EXPECT_TRUE(reader.Locate("ID", TValue::Integer(id)));
        return reader.FieldByName(field).AsBytes();
    }
    // Opens the memo window of a field through "View &Memo" (Alt+M), choosing in its list.
    TFloatMemo* ViewMemo(const QString& field, QStringList* items = nullptr, QPoint* at = nullptr) {
        // The handler has to be set before Alt+M is sent, because the modal list holds up that key
        // press until it is closed. The optional results are filled while the list is still open.
        test::OnNextModal([=](QWidget* modal) {
            auto* list = qobject_cast<TFloatList*>(modal);
            ASSERT_NE(list, nullptr);
            QStringList names;
            for (int i = 0; i < list->List()->count(); ++i) names << list->List()->item(i)->text();
            if (items) *items = names;
            if (at) *at = list->geometry().topLeft();
            // A name that is not listed gives -1, which leaves no current row.
            list->List()->setCurrentRow(static_cast<int>(names.indexOf(field)));
            QTest::keyClick(list->List(), Qt::Key_Return);
        });
        Activate(m_w);
        QTest::keyClick(View(), Qt::Key_M, Qt::AltModifier);
        Settle();
        const auto windows = Memos().Windows();
        // Finds the window by its field, so a newly opened window and one that was already open
        // come back the same way; nullptr means that no window shows the field.
        for (TFloatMemo* memo : windows)
            if (memo->FieldName() == field.toStdString()) return memo;
        return nullptr;
    }
    void Type(TFloatMemo* memo, const char* text) {
        Activate(memo);
        // Text is always added at the end, so typing "X" after "line" gives "lineX" wherever the
        // cursor was.
        memo->Editor()->moveCursor(QTextCursor::End);
        for (const char* c = text; *c; ++c) {
            // A newline goes out as a plain Return, which breaks the line; Return with Ctrl would
            // post.
            if (*c == '\n') QTest::keyClick(memo->Editor(), Qt::Key_Return);
            else QTest::keyClick(memo->Editor(), *c);
        }
        Settle();
    }
    QString m_path;
    TTableWindow* m_w = nullptr;
};

TEST_F(MemoCommandsTest, ViewMemoListsTheMemoFieldsAndOpensOneWindowPerField) {
    // PIC is a blob field too but is not offered as a memo; the rest come in field order.
    EXPECT_EQ(Memos().MemoFields(), (std::vector<std::string>{"NOTES", "FMT"}));
    ASSERT_TRUE(m_w->Menu().ViewMemo->isEnabled());
    QStringList items;
    QPoint at;
    TFloatMemo* memo = ViewMemo("NOTES", &items, &at);
    EXPECT_EQ(items, (QStringList{"NOTES", "FMT"}));
    // The list opens 48 pixels right of and 24 below the top left corner of the central widget,
    // compared in screen coordinates.
    EXPECT_EQ(at, m_w->centralWidget()->mapToGlobal(QPoint(48, 24)));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isVisible());
    EXPECT_EQ(memo->windowTitle(), "Memo:NOTES");
    EXPECT_EQ(memo->Editor()->toPlainText(), "first\nline");
    EXPECT_FALSE(memo->Editor()->isReadOnly());
    // frameGeometry includes the title bar and borders, so the whole window has to fit on the
    // screen, not just its contents.
    EXPECT_TRUE(m_w->screen()->geometry().contains(memo->frameGeometry()));
    EXPECT_EQ(ViewMemo("NOTES"), memo);  // the open window again
    TFloatMemo* second = ViewMemo("FMT");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Memos().Windows().size(), 2u);
    EXPECT_TRUE(m_w->screen()->geometry().contains(second->frameGeometry()));

    // The window follows the current record.
    m_w->Table().Next();
    EXPECT_EQ(memo->Editor()->toPlainText(), "second");
}

TEST_F(MemoCommandsTest, EnterWithEditingOffAndADoubleClickOpenTheCurrentMemo) {
    // Column 1 is NAME, a plain text field.
    m_w->Grid()->SelectColumnIndex(1);
    QTest::keyClick(View(), Qt::Key_Return);
    EXPECT_TRUE(Memos().Windows().empty());  // not a memo cell

    m_w->Grid()->SelectColumnIndex(kNotes);
    m_w->SetEditing(true);
    QTest::keyClick(View(), Qt::Key_Return);
    EXPECT_TRUE(Memos().Windows().empty());  // editing on: Enter is the grid's
    EXPECT_NE(m_w->Grid()->CurrentColumnIndex(), kNotes) << "Enter moves on as Tab does";
    m_w->Grid()->SelectColumnIndex(kNotes);
    m_w->SetEditing(false);
    QTest::keyClick(View(), Qt::Key_Return);
    Settle();
    ASSERT_EQ(Memos().Windows().size(), 1u);
    EXPECT_EQ(Memos().Windows()[0]->FieldName(), "NOTES");
    // A closed window must leave the Windows() list, otherwise the size check after the double
    // click would count two.
    Memos().Windows()[0]->close();
    Settle();
    EXPECT_TRUE(Memos().Windows().empty());

    const QModelIndex cell = View()->model()->index(View()->model()->rowCount() > 1 ? 1 : 0, kFmt);
    // The click goes to the viewport because the view gets its mouse events there, and visualRect
    // gives the cell in viewport coordinates.
    QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, View()->visualRect(cell).center());
    Settle();
    ASSERT_EQ(Memos().Windows().size(), 1u);
    EXPECT_EQ(Memos().Windows()[0]->FieldName(), "FMT");
}

TEST_F(MemoCommandsTest, TypedTextIsPostedWithItsLineEndsAndCancelledByEscape) {
    TFloatMemo* memo = ViewMemo("NOTES");
    ASSERT_NE(memo, nullptr);
    // The first typed character is enough to move the table from dsBrowse to dsEdit; Escape in the
    // memo window then cancels the record's edit and restores the text.
    Type(memo, "X");
    EXPECT_EQ(m_w->Table().State(), TDataSetState::dsEdit);
    EXPECT_EQ(m_w->StatusText(0), "E");
    QTest::keyClick(memo->Editor(), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(m_w->Table().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(memo->Editor()->toPlainText(), "first\nline");

    Type(memo, "\nmore");
    QTest::keyClick(memo->Editor(), Qt::Key_Return, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(m_w->Table().State(), TDataSetState::dsBrowse);
    // The stored "\r\n" survives the trip through the editor, and the typed line break is stored
    // as "\r\n" as well.
    EXPECT_EQ(Stored(1, "NOTES"), "first\r\nline\r\nmore");
    if (test::HavePxDump()) {
        // Both dumps are masked in the same way before they are compared, so the posted file has
        // to read the same through the outside tool as through the engine.
        EXPECT_EQ(test::MaskColumn(test::PxDumpThroughIndex(m_path.toStdString()), -1),
                  test::MaskColumn(test::EngineDump(m_path.toStdString()), -1));
    }

    // The window stays usable after a post, so this adds to the text just stored.
    Type(memo, "!");
    QTest::keyClick(memo->Editor(), Qt::Key_F2);  // F2 posts too
    Settle();
    EXPECT_EQ(Stored(1, "NOTES"), "first\r\nline\r\nmore!");
}

TEST_F(MemoCommandsTest, ImportAndExportMoveTheFieldsBytes) {
    TFloatMemo* memo = ViewMemo("NOTES");
    ASSERT_NE(memo, nullptr);
    const QString in = Path("in.txt"), out = Path("out.txt");
    {
        // The block closes the file, which writes out its buffer before the import reads it.
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("imported\r\n\tbytes");
    }
    // Replaces the file dialog: save tells an export from an import. The lambda holds references
    // to in and out, so both must outlive its calls.
    memo->ChooseFile = [&](bool save) { return save ? out : in; };
    Activate(memo);
    QTest::keyClick(memo->Editor(), Qt::Key_O, Qt::ControlModifier);
    Settle();
    // An import only edits the field, as typing does; it still has to be posted.
    EXPECT_EQ(m_w->Table().State(), TDataSetState::dsEdit);
    EXPECT_EQ(memo->Editor()->toPlainText(), "imported\n\tbytes");
    QTest::keyClick(memo->Editor(), Qt::Key_Return, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(Stored(1, "NOTES"), "imported\r\n\tbytes");

    // Moving to record 2 first shows that the export takes the current record's memo, "second",
    // and not the text imported before.
    m_w->Table().Next();
    Activate(memo);
    QTest::keyClick(memo->Editor(), Qt::Key_S, Qt::ControlModifier);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("second"));
}

TEST_F(MemoCommandsTest, APlaceholderIsShownReadOnlyAndNeverStored) {
    TFloatMemo* memo = ViewMemo("FMT");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Editor()->toPlainText(), "(Formatted memo)");
    EXPECT_TRUE(memo->Editor()->isReadOnly());
    // Neither the keys nor the post shortcut may start an edit, or the placeholder would replace
    // the real bytes.
    Type(memo, "typed");
    QTest::keyClick(memo->Editor(), Qt::Key_Return, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(m_w->Table().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Stored(1, "FMT"), kFmtBytes);

    // Its bytes still go out and come in whole.
    memo->ChooseFile = [&](bool) { return Path("fmt.bin"); };
    memo->ExportAction->trigger();
    QFile f(Path("fmt.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The export writes the stored bytes, not the "(Formatted memo)" text in the editor.
    EXPECT_EQ(f.readAll().toStdString(), kFmtBytes);
}

TEST_F(MemoCommandsTest, CopyOfABinaryCellCopiesItsPlaceholder) {
    struct Case {
        int column;
        const char* clipboard;
    };
    // The memo is copied with its stored "\r\n", unlike the editor's text, while the other two
    // give their placeholder.
    for (const Case& c : {Case{kPic, "(Graphic)"}, Case{kFmt, "(Formatted memo)"}, Case{kNotes, "first\r\nline"}}) {
        m_w->Grid()->SelectColumnIndex(c.column);
        // Cleared in each round, so a copy that does nothing cannot pass on what was there before.
        QApplication::clipboard()->clear();
        m_w->Menu().Copy->trigger();
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.clipboard) << c.column;
    }
}

TEST_F(MemoCommandsTest, MemoWindowsCloseWithTheTableAndTheMenuFollows) {
    ASSERT_NE(ViewMemo("NOTES"), nullptr);
    ASSERT_NE(ViewMemo("FMT"), nullptr);
    // Closing the table must take both memo windows with it, since they show its fields.
    m_w->Menu().CloseTable->trigger();
    Settle();
    EXPECT_TRUE(Memos().Windows().empty());
    EXPECT_TRUE(Memos().MemoFields().empty());
    EXPECT_FALSE(m_w->Menu().ViewMemo->isEnabled());
    m_w->OpenTableFile(test::MakeDbf(m_dir.path(), "plain.dbf", 2));
    EXPECT_FALSE(m_w->Menu().ViewMemo->isEnabled());  // no memo field
    m_w->OpenTableFile(m_path);
    EXPECT_TRUE(m_w->Menu().ViewMemo->isEnabled());
    ASSERT_NE(ViewMemo("NOTES"), nullptr);
    // The window goes with a memo window open (the teardown closes it).
}

// A dBASE memo (.dbt) typed in its memo window and posted reads back the same through the
// engine and through dbfread.
class DBaseMemoTest : public test::WindowTest {};

TEST_F(DBaseMemoTest, APostedMemoReadsBackThroughAnIndependentReader) {
    TTable t;
    t.SetTableType("DBASE");
    t.SetDatabaseName(m_dir.path().toStdString() + "/");
    t.SetTableName("d.dbf");
    t.FieldDefs().Add("NAME", TFieldType::ftString, 10);
    t.FieldDefs().Add("NOTES", TFieldType::ftMemo);
    t.CreateTable();
    t.Open();
    t.AppendRecord({TValue::Text("a"), TValue::Text("old")});
    t.AppendRecord({TValue::Text("b"), TValue()});
    // Closed so that the window opens a finished file, with the memo of the second record still
    // null.
    t.Close();
    TTableWindow* w = Start({m_dir.filePath("d.dbf")});
    ASSERT_TRUE(w && w->Table().Active());
    w->Table().Next();
    w->Grid()->SelectColumnIndex(1);
    // Opens the window directly by field name, without the list that ViewMemo goes through.
    ASSERT_TRUE(w->MemoCommands().ShowMemoWindow("NOTES"));
    TFloatMemo* memo = w->MemoCommands().Windows().at(0);
    memo->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(memo));
    QTest::keyClicks(memo->Editor(), "new memo");
    QTest::keyClick(memo->Editor(), Qt::Key_Return, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(w->Table().State(), TDataSetState::dsBrowse);
    TTable reader;
    reader.SetDatabaseName(m_dir.path().toStdString() + "/");
    reader.SetTableName("d.dbf");
    reader.Open();
    reader.Last();
    EXPECT_EQ(reader.FieldByName("NOTES").AsString(), "new memo");
    std::string out;
    // The Python source holds a real line break between its two statements, and the shell's double
    // quotes keep it as one argument. Error output is dropped, so a missing reader leaves the
    // output empty.
    const std::string command = "/usr/bin/python3 -c \"import dbfread\nprint([r['NOTES'] for r in dbfread.DBF('" +
                                m_dir.filePath("d.dbf").toStdString() + "')])\" 2>/dev/null";
    // pclose as the deleter ends the pipe however the test is left.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, n);
    // Empty output is passed on as a missing reader, and the comparison runs only if the helper
    // returns true.
    if (test::CrossCheckerPresent("python3-dbfread", !out.empty())) {
        // The first record is part of the expected list, so posting the second memo must also
        // leave "old" intact.
        EXPECT_EQ(out, "['old', 'new memo']\n");
    }
}

}  // namespace
}  // namespace korvex
