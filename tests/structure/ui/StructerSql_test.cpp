// The editor's SQL page: the statements it shows, run through the engine, make a table whose
// structure the editor reads back as it wrote it; a script saved onto an existing one is
// appended after "Append?".
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTabWidget>

#include "../../QtTestApp.h"
#include "../../engine/paradox/ParadoxTestSupport.h"
#include "engine/Table.h"
#include "structure/StructerTables.h"
#include "structure/ui/Structer.h"
#include "structure/ui/StructerSql.h"

namespace korvex {
namespace {

using test::TBoxAnswerer;

const char* const kDefinition =
    "[NEW.DB]\r\n"
    "Field00=\"ID\";I;0;;\"\"\r\n"
    "Field01=\"NAME\";A;20;;\"\"\r\n"
    "Field02=\"BORN\";D;0;;\"\"\r\n"
    "Field03=\"NOTE\";M;10;;\"\"\r\n"
    "Ix00=\"\";\"ID\";PU\r\n"
    "Ix01=\"ByName\";\"NAME\";\r\n";

TEST(StructerSql, PerformedStatementsMakeTheTableShown) {
    test::TScratchDir dir;
    TStructer editor;
    editor.LoadDefinitionText(kDefinition);
    editor.show();
    editor.Pages()->setCurrentIndex(2);
    TStructerSql& page = *editor.SqlPage();
    EXPECT_TRUE(page.Editor()->toPlainText().startsWith("CREATE TABLE New (\n  ID INTEGER, \n"))
        << page.Editor()->toPlainText().toStdString();
    EXPECT_FALSE(page.Edited());
    QString proposed;
    page.AskDatabase = [&](const QString& p) {
        proposed = p;
        return QString::fromStdString(dir.Path());
    };
    page.PerformBtnClick();
    TTable made;
    made.SetDatabaseName(dir.Path());
    made.SetTableName("New.db");
    TStructerTables readBack;
    readBack.LoadFromTable(made);
    EXPECT_EQ(readBack.GetDefinitionText(), editor.GetDefinitionText());
}

TEST(StructerSql, SavingOntoAScriptAsksToAppend) {
    struct Case { QMessageBox::StandardButton answer; int copies; };
    for (const Case& c : {Case{QMessageBox::Yes, 2}, Case{QMessageBox::No, 1}, Case{QMessageBox::Cancel, 0}}) {
        test::TScratchDir dir;
        const QString file = QString::fromStdString(dir.Path("t.sql"));
        TStructer editor;
        editor.LoadDefinitionText(kDefinition);
        TStructerSql& page = *editor.SqlPage();
        page.UpdateSQLBox();
        page.ChooseScript = [&](bool, const QString&) { return file; };
        page.SaveSqlBtnClick();
        if (c.answer == QMessageBox::Cancel) test::WriteAll(file.toStdString(), "");
        TBoxAnswerer answers({c.answer});
        page.SaveSqlBtnClick();
        EXPECT_EQ(answers.Texts, QStringList{"File " + file + " exists!\r\nAppend?"});
        const std::string saved = test::ReadAll(file.toStdString());
        std::string one;
        for (const QString& line : page.Editor()->toPlainText().split('\n')) one += line.toStdString() + "\r\n";
        std::string expected;
        for (int i = 0; i < c.copies; ++i) expected += one;
        EXPECT_EQ(saved, expected);
    }
}

}  // namespace
}  // namespace korvex
