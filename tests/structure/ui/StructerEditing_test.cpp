// Editing in the structure editor as a user does it: typing into the field grid (type letters
// and names, Enter past columns without a size), its keys (Alt+Down, numpad *, A and Delete on
// a check box, Space for the type list), the index page, and text mode and back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "../../QtTestApp.h"
#include "foundation/ui/FloatList.h"
#include "grid/DBGridP.h"
#include "structure/StructerTables.h"
#include "structure/ui/Structer.h"

namespace korvex {
namespace {

using test::TBoxAnswerer;

const char* const kTable =
    "[T.DB]\r\n"
    "Field00=\"ID\";I;0;;\"\"\r\n"
    "Field01=\"NAME\";A;20;;\"\"\r\n"
    "Ix00=\"\";\"ID\";PU\r\n"
    "Ix01=\"ByName\";\"NAME\";C\r\n";

class StructerEditing : public ::testing::Test {
protected:
    void SetUp() override {
        m_editor.LoadDefinitionText(kTable);
        m_editor.show();
        QApplication::processEvents();
        View()->setFocus();
    }
    QTableView* View() const { return m_editor.FieldGrid()->View(); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : View();
        QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
    }
    void Type(const char* text) {
        for (const char* p = text; *p; ++p) QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : View(), QString(QChar(*p)));
    }
    TMemTable& Rows() { return m_editor.Tables().Structure(); }

    TStructer m_editor;
};

// A new field typed row by row: the name, a type by letter or by the start of its name, Enter:
// on to Size for a kind with a size, else past the last column to the next row.
TEST_F(StructerEditing, TypingFieldsAndTypes) {
    struct Case { const char* name; const char* type; const char* shown; int columnAfterEnter; };
    for (const Case& c : {Case{"AMOUNT", "$", "BCD", 2}, Case{"WHEN", "dat", "Date", 0}, Case{"TEXT", "m", "Memo", 2}}) {
        Rows().Last();
        m_editor.FieldGrid()->SelectColumnIndex(0);
        Key(Qt::Key_Down);  // a new row at the end
        Type(c.name);
        Key(Qt::Key_Return);
        ASSERT_EQ(m_editor.FieldGrid()->CurrentColumnIndex(), 1) << c.name;
        Type(c.type);
        Key(Qt::Key_Return);
        EXPECT_EQ(m_editor.FieldGrid()->CurrentColumnIndex(), c.columnAfterEnter) << c.name;
        if (c.columnAfterEnter == 0) Key(Qt::Key_Up);  // the untouched new row goes again
        Rows().CheckBrowseMode();
        ASSERT_TRUE(Rows().Locate("Name", TValue::Text(c.name)));
        EXPECT_EQ(Rows().FieldByName("TypName").AsString(), c.shown) << c.name;
    }
    EXPECT_EQ(m_editor.Tables().FieldNames(), (std::vector<std::string>{"ID", "NAME", "AMOUNT", "WHEN", "TEXT"}));
    TBoxAnswerer answers({QMessageBox::Ok});
    m_editor.FieldGrid()->SelectColumnIndex(1);
    Type("x");
    Key(Qt::Key_Return);
    EXPECT_EQ(answers.Texts, QStringList{"Unknown field type:\n\n\tx"});
}

TEST_F(StructerEditing, GridKeys) {
    Rows().First();
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(m_editor.Tables().FieldNames(), (std::vector<std::string>{"NAME", "ID"}));
    EXPECT_EQ(Rows().RecNo(), 2);
    EXPECT_EQ(m_editor.OrderPanel()->text(), "1");  // ID was loaded first
    Key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(m_editor.Tables().FieldNames(), (std::vector<std::string>{"ID", "NAME"}));
    Rows().SetRecNo(2);
    Key(Qt::Key_Asterisk, Qt::KeypadModifier);  // NAME joins the key
    Rows().CheckBrowseMode();
    EXPECT_NE(m_editor.GetDefinitionText().find("Ix00=\"\";\"ID;NAME\";PU"), std::string::npos);
    m_editor.FieldGrid()->SelectColumnIndex(4);  // Req
    Key(Qt::Key_A);
    EXPECT_TRUE(Rows().FieldByName("Req").AsBoolean());
    Key(Qt::Key_Delete);
    EXPECT_FALSE(Rows().FieldByName("Req").AsBoolean());
    // Space on the Type column: the list of types; its entry "M : Memo" becomes the type.
    m_editor.FieldGrid()->SelectColumnIndex(1);
    test::OnNextModal([](QWidget* modal) {
        auto* list = qobject_cast<TFloatList*>(modal);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->List()->item(0)->text(), "A : String");
        list->List()->setCurrentRow(15);  // ordinal 16
        list->accept();
    });
    Key(Qt::Key_Space);
    EXPECT_EQ(Rows().FieldByName("TypName").AsString(), "Memo");
}

TEST_F(StructerEditing, IndexPageAndTextMode) {
    m_editor.Pages()->setCurrentIndex(1);
    ASSERT_EQ(m_editor.FieldList()->count(), 2);
    TMemTable& x = m_editor.Tables().Indexes();
    x.First();
    // The list's entry chosen is added once; a field already there is not added again.
    for (int pick : {0, 1}) {
        test::OnNextModal([pick](QWidget* modal) {
            auto* list = qobject_cast<TFloatList*>(modal);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->windowTitle(), "Select field(s):");
            list->List()->item(pick)->setSelected(true);
            list->List()->setCurrentRow(pick);
            list->accept();
        });
        m_editor.AddFieldBtnClick();
    }
    EXPECT_EQ(x.FieldByName("Fields").AsString(), "NAME;ID");
    m_editor.ClearFieldsBtnClick();
    EXPECT_EQ(x.FieldByName("Fields").AsString(), "");
    {
        TBoxAnswerer answers({QMessageBox::Ok});
        x.Post();  // a name without fields is kept, with a word
        EXPECT_EQ(answers.Texts, QStringList{"No fields specified!"});
    }
    x.Edit();
    x.FieldByName("Fields").SetAsString("NAME");
    x.Post();
    // Text mode and back keeps fields, key and indexes.
    m_editor.TextButton()->click();
    EXPECT_TRUE(m_editor.TextEditor()->isVisible());
    EXPECT_TRUE(m_editor.TextEditor()->toPlainText().startsWith("[NEW.DB]\n")) << m_editor.TextEditor()->toPlainText().toStdString();
    m_editor.TextEditor()->appendPlainText("Field02=\"EXTRA\";S;0;;\"\"");
    m_editor.TextButton()->click();
    EXPECT_FALSE(m_editor.TextEditor()->isVisible());
    EXPECT_EQ(m_editor.Tables().FieldNames(), (std::vector<std::string>{"ID", "NAME", "EXTRA"}));
    EXPECT_NE(m_editor.GetDefinitionText().find("Ix00=\"\";\"ID\";PU\r\nIx01=\"ByName\";\"NAME\";C"), std::string::npos)
        << m_editor.GetDefinitionText();
    // A text that cannot be read stays in the editor to be mended.
    m_editor.TextButton()->click();
    m_editor.TextEditor()->appendPlainText("Field03=\"BAD\";?;0;;\"\"");
    TBoxAnswerer answers({QMessageBox::Ok});
    m_editor.TextButton()->click();
    EXPECT_TRUE(m_editor.TextButton()->isChecked());
    EXPECT_TRUE(m_editor.TextEditor()->isVisible());
    ASSERT_EQ(answers.Texts.size(), 1);
}

TEST_F(StructerEditing, IndexPageNeedsFields) {
    while (!Rows().IsEmpty()) Rows().Delete();
    TBoxAnswerer answers({QMessageBox::Ok});
    m_editor.Pages()->setCurrentIndex(1);
    EXPECT_EQ(m_editor.Pages()->currentIndex(), 0);
    EXPECT_EQ(answers.Texts, QStringList{"No fields specified... Cannot define indexes!"});
}

}  // namespace
}  // namespace korvex
