// Records through the table window as a user meets them: the Insert key and Tab posting a new
// record into a keyed Paradox table with a secondary index, the engine's refusal shown with
// the record kept as typed, and "&Multi Select" with Ctrl+Delete on a dBASE table with an
// .mdx, stopped by Escape part way. What was written is read back through the engine and by
// the independent readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/GridCommands.h"
#include "engine/FieldText.h"
#include "engine/Table.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/DBGridInplaceEdit.h"
#include "support/CrossCheck.h"

namespace korvex {
namespace {

// Runs a reader and answers what it printed; nullopt when it failed to run.
std::optional<std::string> Output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
    if (::pclose(pipe.release()) != 0) return std::nullopt;
    return out;
}

class WindowRecordsTest : public test::WindowTest {
protected:
    void TearDown() override {
        // A record a failed test left half typed must not hold the window open with a question.
        if (m_w && m_w->Table().Active()) m_w->Table().Cancel();
        test::WindowTest::TearDown();
    }
    // Opens `path` in a window with the grid holding the keyboard.
    void OpenWindow(const QString& path) {
        m_w = Start({path});
        ASSERT_NE(m_w, nullptr);
        ASSERT_TRUE(m_w->Table().Active());
        m_w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_w));
        View()->setFocus();
        Settle();
    }
    QTableView* View() const { return m_w->Grid()->View(); }
    TDBGridP& Grid() const { return *m_w->Grid(); }
    TTable& Table() const { return m_w->Table(); }
    // Presses a key where the keyboard is; a message box that comes of it is answered with
    // `answer` and its text kept in m_boxes.
    void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier,
               QMessageBox::StandardButton answer = QMessageBox::Yes) {
        const test::TBoxAnswerer answerer({answer});
        QWidget* target = Grid().EditorShowing() ? static_cast<QWidget*>(Grid().Editor()) : View();
        QTest::keyClick(target, key, mods);
        Settle();
        m_boxes << answerer.Texts;
    }
    // F2 on the current cell, the text typed over the field's, then Tab.
    void TypeCell(const QString& text) {
        Press(Qt::Key_F2);
        ASSERT_TRUE(Grid().EditorShowing());
        QTest::keyClicks(Grid().Editor(), text);
        Press(Qt::Key_Tab);
    }
    // A reader of the table file of its own, in the field order and the index given.
    std::vector<std::string> ReadBack(const QString& file, const std::string& index = {}) const {
        TTable reader;
        reader.SetDatabaseName(m_dir.path().toStdString() + "/");
        reader.SetTableName(file.toStdString());
        reader.SetIndexName(index);
        reader.Open();
        std::vector<std::string> rows;
        for (reader.First(); !reader.Eof(); reader.Next()) {
            std::string row;
            for (int i = 0; i < reader.FieldCount(); ++i)
                row += (i ? "|" : "") + reader.Fields(i).AsString();
            rows.push_back(row);
        }
        return rows;
    }

    TTableWindow* m_w = nullptr;
    QStringList m_boxes;
};

// ID (long, the key), NAME (A 20) with the secondary index ByName; records 10, 20, 30.
QString MakeKeyedParadox(const QString& folder) {
    TTable t;
    t.SetTableType("PARADOX");
    t.SetDatabaseName(folder.toStdString() + "/");
    t.SetTableName("people.db");
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("NAME", TFieldType::ftString, 20);
    t.IndexDefs().Add("", "ID", {TIndexOption::ixPrimary});
    t.IndexDefs().Add("ByName", "NAME", {TIndexOption::ixCaseInsensitive});
    t.CreateTable();
    t.Open();
    for (int id : {10, 20, 30}) t.AppendRecord({TValue::Integer(id), TValue::Text("Person " + std::to_string(id))});
    t.Close();
    return QDir(folder).filePath("people.db");
}

TEST_F(WindowRecordsTest, InsertAndTabPostANewRecordAndAKeyViolationKeepsItAsTyped) {
    const QString path = MakeKeyedParadox(m_dir.path());
    OpenWindow(path);
    Press(Qt::Key_Insert);
    EXPECT_EQ(Table().State(), TDataSetState::dsBrowse) << "read-only until Editing is on";
    Press(Qt::Key_F9);
    ASSERT_TRUE(m_w->GridCommands().Editing());

    Press(Qt::Key_Down);
    Press(Qt::Key_Insert);
    ASSERT_EQ(Table().State(), TDataSetState::dsInsert);
    EXPECT_EQ(m_w->StatusText(0), "I");
    EXPECT_TRUE(m_w->Menu().Post->isEnabled());
    EXPECT_EQ(Grid().Model().CurrentRow(), 1);  // where the second record stood
    TypeCell("20");  // a key that is taken
    TypeCell("Zoe");
    // Tab past the last column posts: the engine refuses, its text is shown, nothing moves.
    ASSERT_EQ(m_boxes.size(), 1) << m_boxes.join(" / ").toStdString();
    EXPECT_TRUE(m_boxes[0].contains("Key violation", Qt::CaseInsensitive)) << m_boxes[0].toStdString();
    EXPECT_EQ(Table().State(), TDataSetState::dsInsert);
    EXPECT_EQ(Table().FieldByName("ID").AsString(), "20");
    EXPECT_EQ(Table().FieldByName("NAME").AsString(), "Zoe");
    EXPECT_EQ(ReadBack("people.db").size(), 3u);

    Grid().SelectColumnIndex(0);  // fix the key and go on
    TypeCell("15");
    Press(Qt::Key_Tab);
    EXPECT_EQ(Table().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(m_w->StatusText(0), "");
    EXPECT_EQ(m_w->StatusText(1), "4 R");
    EXPECT_FALSE(m_w->Menu().Post->isEnabled());

    const std::vector<std::string> byKey = {"10|Person 10", "15|Zoe", "20|Person 20", "30|Person 30"};
    EXPECT_EQ(ReadBack("people.db"), byKey);
    EXPECT_EQ(ReadBack("people.db", "ByName"),
              (std::vector<std::string>{"10|Person 10", "20|Person 20", "30|Person 30", "15|Zoe"}));
#ifdef KORVEX_PXDUMP
    // pxlib reads the record in its place through the primary index.
    const std::string file = path.toStdString();
    const std::string px = QDir(m_dir.path()).filePath("people.px").toStdString();
    const auto dump = Output(std::string("'") + KORVEX_PXDUMP + "' -px '" + px + "' '" + file + "'");
    ASSERT_TRUE(dump.has_value());
    EXPECT_NE(dump->find("15|5a6f65"), std::string::npos) << *dump;  // "Zoe" in hex
    EXPECT_LT(dump->find("10|"), dump->find("15|"));
    EXPECT_LT(dump->find("15|"), dump->find("20|"));
#else
    test::CrossCheckerPresent("pxlib (korvex_pxdump)", false);
#endif
}

TEST_F(WindowRecordsTest, DownAppendsUpTakesTheUntouchedRecordBackAndEscapeCancelsAnEdit) {
    OpenWindow(test::MakeDbf(m_dir.path(), "t.dbf", 3));
    Press(Qt::Key_F9);
    Press(Qt::Key_End, Qt::ControlModifier);
    Press(Qt::Key_Down);
    EXPECT_EQ(Table().State(), TDataSetState::dsInsert);
    EXPECT_EQ(Grid().Model().CurrentRow(), 3);
    Press(Qt::Key_Up);
    EXPECT_EQ(Table().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Table().FieldByName("NAME").AsString(), "R2");

    TypeCell("X");  // NAME "X", the record in edit
    EXPECT_EQ(m_w->StatusText(0), "E");
    Press(Qt::Key_Escape);
    EXPECT_EQ(Table().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ReadBack("t.dbf").back(), "R2|2");
}

// A dBASE table NAME (C 10), QTY (N) with `count` records and the production index tag BYQTY.
QString MakeIndexedDbf(const QString& folder, int count) {
    TTable t;
    t.SetTableType("DBASE");
    t.SetDatabaseName(folder.toStdString() + "/");
    t.SetTableName("stock.dbf");
    t.FieldDefs().Add("NAME", TFieldType::ftString, 10);
    t.FieldDefs().Add("QTY", TFieldType::ftInteger);
    t.IndexDefs().Add("BYQTY", "QTY", {});
    t.CreateTable();
    t.Open();
    for (int i = 0; i < count; ++i) t.AppendRecord({TValue::Text("S" + std::to_string(i)), TValue::Integer(1000 - i)});
    t.Close();
    return QDir(folder).filePath("stock.dbf");
}

std::optional<std::string> DbfreadDump(const std::string& path) {
    const bool present = Output("/usr/bin/python3 -c 'import dbfread' 2>/dev/null").has_value();
    if (!test::CrossCheckerPresent("python3-dbfread", present)) return std::nullopt;
    return Output("/usr/bin/python3 -c \"import dbfread; [print('|'.join(str(v) for v in r.values())) "
                  "for r in dbfread.DBF('" + path + "', encoding='latin1')]\"");
}

TEST_F(WindowRecordsTest, MultiSelectAndCtrlDeleteRemoveTheSelectedRecords) {
    const QString path = MakeIndexedDbf(m_dir.path(), 6);
    ASSERT_TRUE(QFile::exists(QDir(m_dir.path()).filePath("stock.mdx")));
    OpenWindow(path);
    const TTableWindowMenu& menu = m_w->Menu();
    EXPECT_TRUE(menu.MultiSelect->isEnabled());
    EXPECT_TRUE(menu.MultiSelect->isCheckable());
    EXPECT_TRUE(menu.MultiSelect->shortcut().isEmpty()) << "Alt+M stays with View Memo";
    menu.MultiSelect->trigger();
    EXPECT_TRUE(menu.MultiSelect->isChecked());
    EXPECT_TRUE(Grid().Options & dgMultiSelect);

    Press(Qt::Key_Down);
    Press(Qt::Key_Down, Qt::ShiftModifier);  // S1, S2
    const QRect s4 = View()->visualRect(Grid().Model().index(4, 0));
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::ControlModifier, s4.center());  // and S4
    EXPECT_EQ(Grid().SelectedRows().Count(), 3);
    EXPECT_TRUE(Grid().RowSelected(1));
    EXPECT_FALSE(Grid().RowSelected(3));

    Press(Qt::Key_Delete, Qt::ControlModifier, QMessageBox::No);
    EXPECT_EQ(ReadBack("stock.dbf").size(), 6u);
    Press(Qt::Key_Delete, Qt::ControlModifier, QMessageBox::Yes);
    EXPECT_EQ(m_boxes, QStringList({"Delete all selected records?", "Delete all selected records?"}));
    EXPECT_EQ(m_w->StatusText(1), "3 R");
    EXPECT_EQ(Grid().SelectedRows().Count(), 0);

    const std::vector<std::string> left = {"S0|1000", "S3|997", "S5|995"};
    EXPECT_EQ(ReadBack("stock.dbf"), left);
    EXPECT_EQ(ReadBack("stock.dbf", "BYQTY"), (std::vector<std::string>{"S5|995", "S3|997", "S0|1000"}));
    if (const auto dump = DbfreadDump(path.toStdString())) {
        EXPECT_EQ(*dump, "S0|1000\nS3|997\nS5|995\n");
    }
}

TEST_F(WindowRecordsTest, DeletingAllOfALargeSelectionShowsProgressAndEscapeStopsIt) {
    constexpr int kCount = 3000;
    const QString path = MakeIndexedDbf(m_dir.path(), kCount);
    OpenWindow(path);
    m_w->Menu().MultiSelect->trigger();
    Press(Qt::Key_F9);
    Press(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(Grid().SelectedRows().Count(), kCount);

    // Once the count of deleted records shows, Escape stops the deleting.
    QString progress;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->button(QMessageBox::Yes)->click();
        } else if (progress.isEmpty() && m_w->StatusText(2).contains(" of ")) {
            progress = m_w->StatusText(2);
            QTest::keyClick(m_w, Qt::Key_Escape);
        }
    });
    watcher.start(5);
    QTest::keyClick(View(), Qt::Key_Delete, Qt::ControlModifier);
    watcher.stop();
    Settle();
    EXPECT_TRUE(progress.startsWith("Deleting records... ")) << progress.toStdString();
    EXPECT_TRUE(progress.endsWith(QString(" of %1 (Esc stops)").arg(kCount))) << progress.toStdString();
    EXPECT_EQ(m_w->Busy(), 0);
    EXPECT_TRUE(View()->isEnabled());

    // Deleted from the last record back: the records not reached are all there, as they were.
    const std::vector<std::string> rows = ReadBack("stock.dbf");
    ASSERT_GT(rows.size(), 0u);
    ASSERT_LT(rows.size(), static_cast<size_t>(kCount));
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i], "S" + std::to_string(i) + "|" + std::to_string(1000 - static_cast<int>(i)));
    EXPECT_EQ(Grid().SelectedRows().Count(), static_cast<int>(rows.size()));
    EXPECT_EQ(m_w->StatusText(1), QString("%1 R").arg(rows.size()));
    EXPECT_EQ(ReadBack("stock.dbf", "BYQTY").size(), rows.size());
}

}  // namespace
}  // namespace korvex
