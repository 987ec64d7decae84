/*
 * Runs statements through the SQL page of a table window and checks the grid, the status texts,
 * the menus and the files. Perform puts the text into the editor and presses Ctrl+Enter; a
 * statement with a result makes the page's Query() the shown dataset, while others leave the
 * window's own Table() there, which the tests tell apart by comparing addresses. Questions that
 * would wait for a user are answered by replaced callbacks such as ChooseKind, or by a
 * TBoxAnswerer, and these must be in place before the statement is performed. What was written is
 * read back through a separate dataset or from the file itself.
 */
#include "app/SqlPage.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTest>

#include "AppTestSupport.h"
#include "app/TableWindowMenu.h"
#include "app/VisualProps.h"
#include "engine/Table.h"
#include "engine/sql/Query.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"

namespace korvex {
namespace {

// The helpers take the window as an argument because a test can have more than one.
class SqlPageTest : public test::WindowTest {
protected:
    // Copies the demo tables into the test's folder and opens `table` in the first window.
    TTableWindow* StartOnDemo(const QString& table) {
        const QString examples = QStringLiteral(KORVEX_EXAMPLES_DIR);
        // The .px and .mb files belong to customers.db and have to travel with it. QFile::copy
        // refuses to overwrite, so this can run once per test folder.
        for (const char* name : {"customers.db", "customers.px", "customers.mb", "orders.dbf"})
            EXPECT_TRUE(QFile::copy(examples + "/" + name, Path(name))) << name;
        // A copy takes over the permissions of its source, which may be read-only, and the tables
        // have to be writable here.
        for (const char* name : {"customers.db", "customers.px", "customers.mb", "orders.dbf"})
            QFile::setPermissions(Path(name), QFile::ReadOwner | QFile::WriteOwner);
        return Start({Path(table)});
    }
    // Types the statements into the editor and presses Ctrl+Enter there, as a user does.
    static void Perform(TTableWindow* w, const QString& sql) {
        // The page is shown first, since a hidden editor cannot take the focus that the key press
        // relies on.
        w->ShowSqlPage();
        w->SqlEditor()->setPlainText(sql);
        w->SqlEditor()->setFocus();
        QTest::keyClick(w->SqlEditor(), Qt::Key_Return, Qt::ControlModifier);
        Settle();
    }
    // The grid's rows as "a|b|c" lines.
    static QStringList GridRows(TTableWindow* w) {
        QStringList rows;
        const QAbstractItemModel& m = w->Grid()->Model();
        // Covers just the rows the model holds at the moment, which can be fewer than the query
        // yields while it is still being read.
        for (int r = 0; r < m.rowCount(); ++r) {
            QStringList cells;
            // Trimmed, so that padding in a cell does not matter to the comparison.
            for (int c = 0; c < m.columnCount(); ++c) cells << m.index(r, c).data().toString().trimmed();
            rows << cells.join('|');
        }
        return rows;
    }
};

TEST_F(SqlPageTest, JoinOverDemoTablesShowsInGridUntilClosed) {
    TTableWindow* w = StartOnDemo("customers.db");
    ASSERT_TRUE(w->Table().Active());
    // Joins a Paradox table with a dBASE one. The leading comment must not keep the page from
    // treating the text as a select, and the order by fixes the rows checked below.
    Perform(w, "/* title */\nselect o.OrderNo, c.City from orders o join customers c on c.ID = o.CustID\n"
               "order by o.OrderNo");
    ASSERT_EQ(w->ShownDataSet(), &w->SqlPage().Query());
    EXPECT_EQ(w->windowTitle(), "Query... [Korvex]");
    EXPECT_EQ(w->StatusText(2), "Query opened");
    const QStringList rows = GridRows(w);
    // Guards the access to rows[2].
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[0], "1001|Brno");
    EXPECT_EQ(rows[2], "1003|Brno");
    EXPECT_TRUE(w->Menu().CloseQuery->isEnabled());
    EXPECT_FALSE(w->Menu().PackTable->isEnabled());
    EXPECT_TRUE(w->Menu().Empty->isEnabled());
    EXPECT_TRUE(w->StructureEditor()->toPlainText().startsWith("[???]"));
    // "Close &Query" (Alt+C) brings the table back.
    w->activateWindow();
    // Alt+C is a shortcut, so the window has to be active before the key is sent.
    QApplication::setActiveWindow(w);
    QTest::keyClick(w->SqlEditor(), Qt::Key_C, Qt::AltModifier);
    Settle();
    EXPECT_EQ(w->ShownDataSet(), &w->Table());
    // Closing ends the query itself too, rather than just putting the table back into the grid.
    EXPECT_FALSE(w->SqlPage().Query().Active());
    EXPECT_EQ(w->windowTitle(), Path("customers.db") + " [Korvex]");
    EXPECT_EQ(w->StatusText(2), "Query closed");
    EXPECT_FALSE(w->Menu().CloseQuery->isEnabled());
}

// The query's visual properties: "Source=Query:" with the editor's lines, and a text loaded
// for a result applied again to the next one.
TEST_F(SqlPageTest, QueryVisualPropsFollowTheResult) {
    const QString path = test::MakeDbf(m_dir.path(), "t.dbf", 3);
    TTableWindow* w = Start({path});
    // Set while the table is still shown; it takes effect when the next query result opens.
    w->VisualProps().SetQueryText("Hid=QTY");
    Perform(w, "select NAME, QTY\nfrom t");
    ASSERT_EQ(w->ShownDataSet(), &w->SqlPage().Query());
    EXPECT_FALSE(w->ShownDataSet()->FieldByName("QTY").Visible());
    // The line break of the statement becomes HideListMark() in the property text, which keeps the
    // Source entry on a single line.
    EXPECT_TRUE(w->VisualProps().VisualPropsText().startsWith("Source=Query:select NAME, QTY" + HideListMark() +
                                                              "from t\r\n"));
    w->SqlPage().CloseQueryBtnClick();
    EXPECT_TRUE(w->VisualProps().VisualPropsText().startsWith("Source=Table:"));
    // Hiding QTY in the result must not carry over to the table's field of the same name.
    EXPECT_TRUE(w->Table().FieldByName("QTY").Visible());
}

TEST_F(SqlPageTest, LiveResultEditReachesTheTable) {
    const QString path = test::MakeDbf(m_dir.path(), "t.dbf", 300);
    TTableWindow* w = Start({path});
    Perform(w, "select * from t where QTY >= 3");
    TDataSet* ds = w->ShownDataSet();
    ASSERT_EQ(ds, &w->SqlPage().Query());
    EXPECT_EQ(w->StatusText(1), "??? R");  // read only as far as the grid shows
    // Ctrl+End reads on to the end; the count is known then.
    w->Grid()->View()->setFocus();
    QTest::keyClick(w->Grid()->View(), Qt::Key_End, Qt::ControlModifier);
    Settle();
    // QTY runs from 0 to 299, so leaving out 0, 1 and 2 gives 300 - 3 = 297 rows.
    EXPECT_EQ(w->StatusText(1), "297 R");
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "R299");
    ASSERT_TRUE(ds->CanModify());
    // The result starts at R3, so one step forward lands on R4, which is row 1 of the grid.
    ds->First();
    ds->Next();  // R4
    ds->Edit();
    ds->FieldByName("NAME").SetAsString("changed");
    ds->Post();
    Settle();
    EXPECT_EQ(GridRows(w).value(1), "changed|4");
    w->SqlPage().CloseQueryBtnClick();
    // A second dataset reads the file, so the change has to have reached the table and not just
    // the query's result.
    TTable t;
    t.SetDatabaseName(m_dir.path().toStdString() + "/");
    t.SetTableName("t.dbf");
    t.Open();
    std::string names;
    for (t.First(); !t.Eof(); t.Next()) names += t.FieldByName("NAME").AsString() + " ";
    // The 26 characters are 12 for R0 to R3, 8 for "changed " and 6 for R5 and R6, each name with
    // its space. The neighbours show that just the one record changed.
    EXPECT_EQ(names.substr(0, 26), "R0 R1 R2 R3 changed R5 R6 ");
}

TEST_F(SqlPageTest, ScriptWithDdlAsksMultipleAndRunsEveryStatement) {
    TTableWindow* w = Start({});
    // With no table open, the database box tells the page which folder the statements work in.
    w->DatabaseBox()->setEditText(m_dir.path());
    // Has to live through Perform, because the question comes up during the key press.
    const test::TBoxAnswerer answerer({QMessageBox::Yes});
    // The semicolon inside 'two;' is data and must not split the script, which has three
    // statements.
    Perform(w, "create table fresh (A char(5), N integer);\n"
               "insert into fresh values ('one', 1);\ninsert into fresh values ('two;', 2);");
    EXPECT_EQ(answerer.Texts, QStringList{"Multiple SQL?"});
    EXPECT_EQ(w->StatusText(2), "Query performed...");
    // None of the statements returns rows, so the grid stays with the window's table.
    EXPECT_EQ(w->ShownDataSet(), &w->Table());
    TQuery q;
    q.SetDatabaseName(m_dir.path().toStdString());
    q.SetSQL("select count(*) from fresh where A in ('one', 'two;')");
    q.Open();
    // A count of 2 shows that both inserts ran and that 'two;' was stored whole.
    EXPECT_EQ(q.Fields(0).AsInteger(), 2);
}

TEST_F(SqlPageTest, ErrorsShowTheirMessageAndKeepTheTable) {
    const QString path = test::MakeDbf(m_dir.path(), "t.dbf", 3);
    TTableWindow* w = Start({path});
    struct Case {
        const char* sql;
        const char* start;  // of the box's text
        const char* also;   // further text the box holds
    };
    // The first three fail on an unclosed bracket, quote or comment; the last is well formed but
    // names an unknown field, so its error comes from the query.
    const Case cases[] = {
        // The splitter refuses before anything runs: the insert does not happen.
        {"insert into t values ('x', 9); select (1", "Missing ) in \"", "select (1"},
        {"insert into t values ('x', 9); select 'abc", "Missing ' in \"", "select 'abc"},
        {"insert into t values ('x', 9) /* open", "Missing */ in \"", "/* open"},
        {"select nothing from t", "Cannot perform query:\n\n", "select nothing from t"},
    };
    for (const Case& c : cases) {
        // A new answerer for each case, so Texts holds just the boxes of that statement.
        const test::TBoxAnswerer answerer({QMessageBox::Ok});
        Perform(w, c.sql);
        ASSERT_EQ(answerer.Texts.size(), 1) << c.sql;
        EXPECT_TRUE(answerer.Texts[0].startsWith(c.start)) << answerer.Texts[0].toStdString();
        EXPECT_TRUE(answerer.Texts[0].contains(c.also)) << answerer.Texts[0].toStdString();
        EXPECT_EQ(w->ShownDataSet(), &w->Table());
        EXPECT_TRUE(w->Table().Active());
        // Still 3 records: a fourth would mean that the insert ran before the script was refused.
        EXPECT_EQ(w->Table().RecordCount(), 3) << c.sql;
    }
}

TEST_F(SqlPageTest, DdlOnTableOpenInAnotherWindowIsRefused) {
    const QString path = test::MakeDbf(m_dir.path(), "t.dbf", 3);
    TTableWindow* w = Start({path});
    // The first window keeps t.dbf open while this one tries to drop it.
    TTableWindow* other = w->NewTableWindow();
    Settle();
    // Settles the statement's kind without a dialog, should the page ask for it.
    other->SqlPage().ChooseKind = [](const std::string&) { return TStatementKind::Execute; };
    other->DatabaseBox()->setEditText(m_dir.path());
    const test::TBoxAnswerer answerer({QMessageBox::Ok});
    Perform(other, "drop table t");
    ASSERT_EQ(answerer.Texts.size(), 1);
    EXPECT_TRUE(answerer.Texts[0].startsWith("Cannot perform query:\n\n")) << answerer.Texts[0].toStdString();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(w->Table().Active());
    EXPECT_EQ(w->Table().RecordCount(), 3);
}

TEST_F(SqlPageTest, UnknownStatementAsksAndCancelEndsSilently) {
    const QString path = test::MakeDbf(m_dir.path(), "t.dbf", 3);
    TTableWindow* w = Start({path});
    std::vector<std::string> asked;
    // Throwing EAbort plays the user's cancel. The return type is written out because a lambda
    // that only throws would be deduced as returning void and would not fit the callback.
    w->SqlPage().ChooseKind = [&](const std::string& statement) -> TStatementKind {
        asked.push_back(statement);
        throw EAbort();
    };
    w->SetStatusText("before");
    Perform(w, "with x as (select 1) select * from x");
    EXPECT_EQ(asked, std::vector<std::string>{"with x as (select 1) select * from x"});
    EXPECT_EQ(w->ShownDataSet(), &w->Table());
    // The same sort of statement, now answered as one that returns rows, so its result reaches the
    // grid.
    w->SqlPage().ChooseKind = [](const std::string&) { return TStatementKind::Open; };
    Perform(w, "with x as (select 7 as n) select * from x");
    EXPECT_EQ(GridRows(w).value(0), "7");
}

TEST_F(SqlPageTest, InsertHelpersAndClear) {
    const QString path = test::MakeDbf(m_dir.path(), "orders.dbf", 2);
    TTableWindow* w = Start({path});
    TSqlPage& page = w->SqlPage();
    QPlainTextEdit* editor = w->SqlEditor();
    w->ShowSqlPage();
    editor->clear();
    page.InsertCurTableClick();
    EXPECT_EQ(editor->toPlainText(), "orders");
    editor->clear();
    page.Quoteselection1Click();
    EXPECT_EQ(editor->toPlainText(), "\"\"");
    // With nothing selected, the cursor ends up between the two quotes, ready for the name.
    EXPECT_EQ(editor->textCursor().position(), 1);
    editor->setPlainText("select NAME from t");
    QTextCursor cursor = editor->textCursor();
    // "select " is 7 characters long, so 7 to 11 selects exactly NAME, which is then wrapped in
    // quotes in place.
    cursor.setPosition(7);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    page.Quoteselection1Click();
    EXPECT_EQ(editor->toPlainText(), "select \"NAME\" from t");
    editor->clear();
    page.InsertCurrentFieldNameClick();
    EXPECT_EQ(editor->toPlainText(), "NAME");
    editor->clear();
    page.InsertCurrentFieldValueClick();
    EXPECT_EQ(editor->toPlainText(), "R0");
    // The inserted value stays selected, so typing replaces it.
    EXPECT_EQ(editor->textCursor().selectedText(), "R0");
    editor->clear();
    page.InsertDbTableClick();
    EXPECT_EQ(editor->toPlainText(), QDir(m_dir.path()).filePath("orders.dbf"));
    // "&Table" lists the tables of the current directory and inserts the chosen one's name.
    QDir::setCurrent(m_dir.path());
    QStringList listed;
    page.ChooseTable = [&](const QStringList& names) {
        listed = names;
        // The callback returns an index into the names, here the first.
        return 0;
    };
    editor->clear();
    page.InsertTableClick();
    EXPECT_EQ(listed, QStringList{"orders.dbf"});
    EXPECT_EQ(editor->toPlainText(), "orders");
    // Enter in the editor keeps the line's indentation.
    editor->setPlainText("select\n  a,");
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "b");
    EXPECT_EQ(editor->toPlainText(), "select\n  a,\n  b");
    // The clear button with Shift gives the default query.
    page.ClearBtnClick(true);
    EXPECT_EQ(editor->toPlainText(), DefaultQueryText());
}

TEST_F(SqlPageTest, PopupCopiedIntoQueryMenuAndPageKeys) {
    TTableWindow* w = Start({});
    QMenu* query = w->Menu().QueryMenu;
    QStringList captions;
    for (QAction* a : query->actions()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"&File", "&Insert", "S&witch to", "&Perform", "&Close"}));
    // The menu's own action decides whether it appears in the menu bar, and it follows the right
    // panel: hidden while collapsed, shown once ShowSqlPage opens it.
    EXPECT_FALSE(query->menuAction()->isVisible());  // the panel is collapsed
    w->ShowSqlPage();
    EXPECT_TRUE(query->menuAction()->isVisible());
    EXPECT_FALSE(query->menuAction()->isEnabled());
    // Ctrl+Q in the editor quotes (the page's key), not a main-menu command.
    w->SqlEditor()->clear();
    w->SqlEditor()->setFocus();
    QTest::keyClick(w->SqlEditor(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(w->SqlEditor()->toPlainText(), "\"\"");
    // Alt+E from the grid goes to the editor, not to the "&Edit" menu.
    w->activateWindow();
    QApplication::setActiveWindow(w);
    // The focus has to start in the grid, or the check below would pass without the key doing
    // anything.
    w->Grid()->View()->setFocus();
    QTest::keyClick(w->Grid()->View(), Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), w->SqlEditor());
    w->SetRightPanelExpanded(false);
    EXPECT_FALSE(query->menuAction()->isVisible());
}

TEST_F(SqlPageTest, ScriptFileKeepsItsBytes) {
    TTableWindow* w = Start({});
    TSqlPage& page = w->SqlPage();
    // Byte E8 is a letter in code page 1250, while 81 and 98 have no character there, so a plain
    // conversion to text and back could lose them.
    const QByteArray bytes("select '\xE8\x81' from t;\r\n-- \x98\r\n");  // 1250 with bytes it leaves undefined
    const QString in = Path("in.sql");
    const QString out = Path("out.sql");
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    page.ChooseScriptFile = [&](bool save, const QString&, const QString&) { return save ? out : in; };
    page.OpenSQLClick();
    // Compares up to the letter and stops before byte 81, leaving open how an undefined byte is
    // displayed.
    EXPECT_TRUE(w->SqlEditor()->toPlainText().startsWith(QString::fromUtf8("select '\xC4\x8D")));
    page.SaveSQLClick();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Saving an unchanged script must give back the same bytes, including the undefined ones and
    // the "\r\n" line ends that the editor holds as "\n".
    EXPECT_EQ(f.readAll(), bytes);
}

}  // namespace
}  // namespace korvex
