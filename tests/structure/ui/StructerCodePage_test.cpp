// Field names of a table in a code page other than UTF-8 through the structure editor: the
// index page's field list and text mode show them by the table's code page, and a change
// applied elsewhere (through text mode and back) leaves their bytes as they were on disk.
#include <gtest/gtest.h>


#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>

#include "../../QtTestApp.h"
#include "../../engine/paradox/ParadoxTestSupport.h"
#include "engine/Table.h"
#include "structure/StructerTables.h"
#include "structure/ui/Structer.h"

namespace korvex {
namespace {

using test::TBoxAnswerer;
using test::TScratchDir;

struct TNameCase {
    int codePage;
    const char* stored;  // "ČÍSLO" in the code page
};
const TNameCase kCases[] = {
    {1250, "\xC8\xCDSLO"},
    {852, "\xAC\xD6SLO"},  // not the program's code page: only the table's reads it right
};

TEST(StructerCodePage, CzechFieldNameReadsRightAndKeepsItsBytes) {
    const QString czech = QString::fromUtf8("\xC4\x8C\xC3\x8DSLO");  // ČÍSLO
    for (const TNameCase& c : kCases) {
        SCOPED_TRACE(c.codePage);
        TScratchDir dir;
        {
            TTable t;
            t.SetDatabaseName(dir.Path());
            t.SetTableName("cz.db");
            t.FieldDefs().Add(c.stored, TFieldType::ftString, 10);
            t.FieldDefs().Add("NAME", TFieldType::ftString, 8);
            t.CreateOptions().CodePage = c.codePage;
            t.CreateOptions().Level = 7;  // the lower levels store no code page
            t.CreateTable();
        }
        TTable table;
        table.SetDatabaseName(dir.Path());
        table.SetTableName("cz.db");
        table.Open();
        TStructer editor;
        editor.BindTable(table);
        editor.show();
        EXPECT_EQ(editor.CodePage(), c.codePage);

        editor.Pages()->setCurrentIndex(1);
        ASSERT_GE(editor.FieldList()->count(), 1);
        EXPECT_EQ(editor.FieldList()->item(0)->text(), czech);
        editor.Pages()->setCurrentIndex(0);

        editor.TextButton()->click();
        EXPECT_TRUE(editor.TextEditor()->toPlainText().contains(czech)) << editor.TextEditor()->toPlainText().toStdString();
        editor.TextButton()->click();
        EXPECT_EQ(editor.Tables().FieldNames(), (std::vector<std::string>{c.stored, "NAME"}));

        TMemTable& s = editor.Tables().Structure();
        s.Last();
        s.Append();
        s.FieldByName("Name").SetAsString("ADDED");
        s.FieldByName("TypName").SetAsString("A");
        s.FieldByName("Size").SetAsInteger(4);
        s.Post();
        TBoxAnswerer answers({QMessageBox::Ok});
        editor.ApplyBtnClick(0);
        ASSERT_FALSE(answers.Texts.isEmpty());
        EXPECT_TRUE(answers.Texts[0].startsWith("Table restructured...")) << answers.Texts[0].toStdString();

        TTable after;
        after.SetDatabaseName(dir.Path());
        after.SetTableName("cz.db");
        after.Open();
        ASSERT_EQ(after.FieldCount(), 3);
        EXPECT_EQ(after.Fields(0).FieldName(), c.stored);
    }
}

}  // namespace
}  // namespace korvex
