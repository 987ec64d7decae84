// The structure editor applied to copies of real tables: a field added through the dialog keeps
// every record (read back by the engine, pxlib or dbfread, and the integrity check); an abort
// from the progress window, a table held elsewhere and a refused loss of fields leave the
// table's files exactly as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>

#include "../../QtTestApp.h"
#include "../../engine/paradox/ParadoxTestSupport.h"
#include "engine/Table.h"
#include "structure/StructerTables.h"
#include "structure/ui/Structer.h"
#include "support/CrossCheck.h"
#include "transfer/ui/Progress.h"

namespace korvex {
namespace {

using test::TBoxAnswerer;
using test::TScratchDir;

// Every record as "value|value|..." through the engine, in the table's order.
std::vector<std::string> Rows(const std::string& path) {
    TTable t;
    t.SetDatabaseName(std::filesystem::path(path).parent_path().string());
    t.SetTableName(std::filesystem::path(path).filename().string());
    t.Open();
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
        std::string row;
        for (int i = 0; i < t.FieldCount(); ++i) row += (i ? "|" : "") + (t.Fields(i).IsBlob() ? t.Fields(i).AsBytes() : t.Fields(i).AsString());
        rows.push_back(row);
    }
    return rows;
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> Files(const TScratchDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        files[entry.path().filename().string()] = test::ReadAll(entry.path().string());
    return files;
}

// python3-dbfread's record count and last field name; nullopt when it is not installed.
std::optional<std::string> DbfreadSummary(const std::string& path) {
    const auto run = test::RunReader;
    std::string out;
    if (!test::CrossCheckerPresent("python3-dbfread", run("/usr/bin/python3 -c 'import dbfread' 2>/dev/null", out)))
        return std::nullopt;
    const std::string command = "/usr/bin/python3 -c \"import dbfread\nt = dbfread.DBF('" + path +
                                "', encoding='latin1')\nprint(len(list(t)), t.field_names[-1])\"";
    EXPECT_TRUE(run(command, out)) << command;
    return out;
}

// An editor bound to the table at `path`, shown.
struct TEditorOn {
    explicit TEditorOn(const std::string& path) {
        table.SetDatabaseName(std::filesystem::path(path).parent_path().string());
        table.SetTableName(std::filesystem::path(path).filename().string());
        table.Open();
        editor.BindTable(table);
        editor.show();
    }
    void AddField(const char* name, const char* type, int size) {
        TMemTable& s = editor.Tables().Structure();
        s.Last();
        s.Append();
        s.FieldByName("Name").SetAsString(name);
        s.FieldByName("TypName").SetAsString(type);
        s.FieldByName("Size").SetAsInteger(size);
        s.Post();
    }
    TTable table;
    TStructer editor;
};

struct TFixtureCase {
    const char* fixture;
    bool paradox;
    int pxlibBlind = -1;  // a column pxlib reads otherwise than the engine (-1: none)
};
const TFixtureCase kFixtures[] = {
    {"paradoxdriver/AREACODES.DB", true},  // keyed, with a secondary index
    {"paradoxdriver/memo.db", true},       // keyed, memo
    {"pxlib/TypSammlung.DB", true, 5},     // every field kind, memo, .val, secondary index;
                                           // pxlib shows a blank BCD as digits of "?"
    {"jdbfdriver/TEST.DBF", false},        // dBASE with .mdx tags
};

TEST(StructerApply, AddedFieldKeepsEveryRecord) {
    for (const TFixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.fixture);
        TScratchDir dir;
        const std::string path = test::CopyFixture(c.fixture, dir);
        const std::vector<std::string> before = Rows(path);
        ASSERT_FALSE(before.empty());
        {
            TEditorOn on(path);
            on.AddField("ADDED", "a", 12);
            EXPECT_TRUE(on.editor.Tables().Modified());
            TBoxAnswerer answers({QMessageBox::Ok});
            on.editor.ApplyBtnClick(0);
            ASSERT_FALSE(answers.Texts.isEmpty());
            EXPECT_TRUE(answers.Texts[0].startsWith("Table restructured...")) << answers.Texts[0].toStdString();
            EXPECT_EQ(on.editor.result(), QDialog::Accepted);
            EXPECT_FALSE(on.table.Exclusive());
        }
        const std::vector<std::string> after = Rows(path);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i] + "|") << "record " << i;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_EQ(entry.path().filename().string().rfind("NEW_", 0), std::string::npos) << entry.path();
        if (c.paradox) {
            EXPECT_EQ(test::CheckReport(path), "");
            if (test::HavePxDump())
                EXPECT_EQ(test::MaskColumn(test::PxDump(path), c.pxlibBlind),
                          test::MaskColumn(test::EngineDump(path), c.pxlibBlind));
        } else if (const auto summary = DbfreadSummary(path)) {
            EXPECT_EQ(*summary, std::to_string(before.size()) + " ADDED\n");
        }
    }
}

// Applied from text mode, the text's fields are what the table gets.
TEST(StructerApply, FromTextMode) {
    TScratchDir dir;
    const std::string path = test::CopyFixture("paradoxdriver/memo.db", dir);
    const std::vector<std::string> before = Rows(path);
    {
        TEditorOn on(path);
        on.editor.TextButton()->click();
        on.editor.TextEditor()->appendPlainText("Field02=\"ADDED\";A;5;;\"\"");
        TBoxAnswerer answers({QMessageBox::Ok});
        on.editor.ApplyBtnClick(0);
        EXPECT_EQ(answers.Texts, QStringList{"Table restructured..."});
        EXPECT_FALSE(on.editor.TextButton()->isChecked());
    }
    const std::vector<std::string> after = Rows(path);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i] + "|") << "record " << i;
}

// Presses "&Abort" on the progress window once it shows.
class TAbortWhenShown {
public:
    TAbortWhenShown() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<TFProgress*>(w); p && p->isVisible() && !Pressed) {
                    Pressed = true;
                    p->AbortButton()->click();
                }
        });
        m_timer.start(0);
    }
    bool Pressed = false;

private:
    QTimer m_timer;
};

TEST(StructerApply, FailuresLeaveTheTableWhole) {
    enum class TFault { Abort, HeldElsewhere, LossRefused };
    struct Case { TFault fault; const char* fixture; QStringList texts; };
    const Case cases[] = {
        {TFault::Abort, "pxlib/TypSammlung.DB", {"Do you really want to abort this operation?"}},
        {TFault::Abort, "jdbfdriver/TEST.DBF", {"Do you really want to abort this operation?"}},
        {TFault::HeldElsewhere, "paradoxdriver/AREACODES.DB", {"Error occured during restructure:\r\n\r\n"}},
        {TFault::HeldElsewhere, "jdbfdriver/TEST.DBF", {"Error occured during restructure:\r\n\r\n"}},
        {TFault::LossRefused, "paradoxdriver/memo.db", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        TScratchDir dir;
        const std::string path = test::CopyFixture(c.fixture, dir);
        const auto before = Files(dir);
        TEditorOn on(path);
        QStringList expected = c.texts;
        std::unique_ptr<TAbortWhenShown> abort;
        std::unique_ptr<TTable> other;
        if (c.fault == TFault::Abort) {
            on.AddField("ADDED", "A", 12);
            abort = std::make_unique<TAbortWhenShown>();
        } else if (c.fault == TFault::HeldElsewhere) {
            on.AddField("ADDED", "A", 12);
            other = std::make_unique<TTable>();
            other->SetDatabaseName(dir.Path());
            other->SetTableName(std::filesystem::path(path).filename().string());
            other->Open();
        } else {
            TMemTable& s = on.editor.Tables().Structure();
            s.Last();
            const QString lost = QString::fromStdString(s.FieldByName("Name").AsString());
            s.Delete();
            expected = {"Information in following fields would be lost!\r\n\r\n" + lost + "\r\n\r\nDo you wish to continue?",
                        "Error occured during restructure:\r\n\r\n"};
        }
        TBoxAnswerer answers({c.fault == TFault::Abort ? QMessageBox::Yes : QMessageBox::Cancel, QMessageBox::Ok});
        on.editor.ApplyBtnClick(0);
        EXPECT_EQ(answers.Texts, expected);
        EXPECT_NE(on.editor.result(), QDialog::Accepted);
        if (abort) EXPECT_TRUE(abort->Pressed);
        other.reset();
        on.table.Close();
        EXPECT_EQ(Files(dir), before);  // not a byte changed, no work file left
    }
}

}  // namespace
}  // namespace korvex
