// The window's structure commands as a user meets them: F8 puts the structure editor in place
// of the grid with the Restructure menu, an apply there reopens the table shared with its new
// field; Shift+F8 only shows; Utilities New table and Last Serial.
#include <gtest/gtest.h>

#include <QInputDialog>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "AppTestSupport.h"
#include "app/StructureCommands.h"
#include "engine/Table.h"
#include "grid/DBGridP.h"
#include "structure/SerialField.h"
#include "structure/StructerTables.h"
#include "structure/ui/Structer.h"

namespace korvex {
namespace {

using test::TBoxAnswerer;

class StructureCommandsTest : public test::WindowTest {
protected:
    TTableWindow* OpenDbf(int records) {
        TTableWindow* w = Start({test::MakeDbf(m_dir.path(), "t.dbf", records)});
        EXPECT_TRUE(w->Table().Active());
        return w;
    }
};

TEST_F(StructureCommandsTest, RestructureInPlaceOfTheGrid) {
    TTableWindow* w = OpenDbf(25);
    const TTableWindowMenu& m = w->Menu();
    ASSERT_TRUE(m.Restructure->isEnabled());
    m.Restructure->trigger();
    TStructer* editor = w->StructureCommands().Embedded();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(w->Grid()->isVisible());
    EXPECT_TRUE(m.RestructureMenu->menuAction()->isVisible());
    EXPECT_FALSE(m.Commands->menuAction()->isEnabled());
    EXPECT_FALSE(m.CloseTable->isEnabled());
    EXPECT_FALSE(w->Table().Active());  // the editor holds the table's place meanwhile
    EXPECT_TRUE(editor->ApplyButton()->isVisible());
    EXPECT_EQ(editor->Tables().FieldNames(), (std::vector<std::string>{"NAME", "QTY"}));

    TMemTable& s = editor->Tables().Structure();
    s.Last();
    s.Append();
    s.FieldByName("Name").SetAsString("NOTE");
    s.FieldByName("TypName").SetAsString("str");
    s.FieldByName("Size").SetAsInteger(8);
    s.Post();
    {
        TBoxAnswerer answers({QMessageBox::Ok});
        m.RestructureMenu->actions().at(0)->trigger();  // "&Apply"
        Settle();
        EXPECT_EQ(answers.Texts, QStringList{"Table restructured..."});
    }
    EXPECT_EQ(w->StructureCommands().Embedded(), nullptr);
    EXPECT_TRUE(w->Grid()->isVisible());
    EXPECT_FALSE(m.RestructureMenu->menuAction()->isVisible());
    ASSERT_TRUE(w->Table().Active());
    EXPECT_FALSE(w->Table().Exclusive());
    EXPECT_EQ(w->Table().RecordCount(), 25);
    EXPECT_NE(w->Table().FindField("NOTE"), nullptr);
    EXPECT_TRUE(m.Commands->menuAction()->isEnabled());
}

TEST_F(StructureCommandsTest, InfoStructureOnlyShowsAndCancelAsksAfterChanges) {
    TTableWindow* w = OpenDbf(3);
    w->Menu().InfoStructure->trigger();
    TStructer* editor = w->StructureCommands().Embedded();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->InformationMode());
    EXPECT_FALSE(editor->ApplyButton()->isVisible());
    EXPECT_TRUE(editor->NewTableButton()->isVisible());
    {
        TBoxAnswerer answers({QMessageBox::Yes});
        w->StructureCommands().CloseStructureMnuClick();
        Settle();
        EXPECT_TRUE(answers.Texts.isEmpty());  // nothing to lose: no question
    }
    EXPECT_EQ(w->StructureCommands().Embedded(), nullptr);
    EXPECT_TRUE(w->Table().Active());

    w->Menu().Restructure->trigger();
    editor = w->StructureCommands().Embedded();
    ASSERT_NE(editor, nullptr);
    editor->MoveClick(1);  // a change
    {
        TBoxAnswerer answers({QMessageBox::No});
        editor->CancelButton()->click();
        Settle();
        EXPECT_EQ(answers.Texts, QStringList{"Cancel changes?"});
        EXPECT_NE(w->StructureCommands().Embedded(), nullptr);
    }
    TBoxAnswerer answers({QMessageBox::Yes});
    editor->CancelButton()->click();
    Settle();
    EXPECT_EQ(w->StructureCommands().Embedded(), nullptr);
    EXPECT_EQ(w->Table().Fields(0).FieldName(), "NAME");  // cancelled: the table as it was
}

// Closing the window (Exit, the close box, the program's end) with unapplied edits in the
// editor asks as the editor's Cancel does; No keeps the window and the edits.
TEST_F(StructureCommandsTest, ClosingTheWindowAsksBeforeUnappliedChangesGo) {
    TTableWindow* w = OpenDbf(3);
    w->Menu().Restructure->trigger();
    TStructer* editor = w->StructureCommands().Embedded();
    ASSERT_NE(editor, nullptr);
    editor->MoveClick(1);  // QTY before NAME, not applied
    {
        TBoxAnswerer answers({QMessageBox::No});
        w->Menu().Exit->trigger();
        Settle();
        EXPECT_EQ(answers.Texts, QStringList{"Cancel changes?"});
    }
    ASSERT_EQ(m_hid->Windows().size(), 1u);
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(w->StructureCommands().Embedded(), editor);
    EXPECT_EQ(editor->Tables().FieldNames(), (std::vector<std::string>{"QTY", "NAME"}));
    EXPECT_TRUE(editor->Tables().Modified());

    TBoxAnswerer answers({QMessageBox::Yes});
    EXPECT_TRUE(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(answers.Texts, QStringList{"Cancel changes?"});
    EXPECT_TRUE(m_hid->Windows().empty());
}

TEST_F(StructureCommandsTest, ClosingTheWindowWithoutChangesAsksNothing) {
    TTableWindow* w = OpenDbf(3);
    w->Menu().Restructure->trigger();
    ASSERT_NE(w->StructureCommands().Embedded(), nullptr);
    TBoxAnswerer answers({QMessageBox::No});
    EXPECT_TRUE(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(answers.Texts.isEmpty());
    EXPECT_TRUE(m_hid->Windows().empty());
}

// Ctrl+N and Ctrl+Enter belong to the window's menu too; in the editor they are the editor's.
TEST_F(StructureCommandsTest, EditorKeysComeBeforeTheWindowsMenu) {
    TTableWindow* w = OpenDbf(2);
    w->Menu().Restructure->trigger();
    TStructer* editor = w->StructureCommands().Embedded();
    ASSERT_NE(editor, nullptr);
    int asked = 0;
    editor->ChooseNewTable = [&] { ++asked; return QString(); };
    const size_t windows = m_hid->Windows().size();
    editor->FieldGrid()->View()->setFocus();
    QTest::keyClick(editor->FieldGrid()->View(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_hid->Windows().size(), windows);  // no "&New window"
    TBoxAnswerer answers({QMessageBox::Ok});
    QTest::keyClick(editor->FieldGrid()->View(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(answers.Texts, QStringList{"No change to table structure..."});
}

// A table opened by an alias without a folder has no file to restructure.
TEST_F(StructureCommandsTest, RestructureNeedsATableFile) {
    TTableWindow* w = OpenDbf(1);
    EXPECT_TRUE(w->Menu().Restructure->isEnabled());
    w->SetFullPath(QString());
    w->UpdateTableMenus();
    EXPECT_FALSE(w->Menu().Restructure->isEnabled());
    EXPECT_TRUE(w->Menu().InfoStructure->isEnabled());
    w->Menu().CloseTable->trigger();
    EXPECT_FALSE(w->Menu().InfoStructure->isEnabled());
    for (QAction* a : {w->Menu().UtilNewTable, w->Menu().UtilInfoStructure, w->Menu().UtilRestructure,
                       w->Menu().UtilLastSerial, w->Menu().UtilSerialOnOff})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}

TEST_F(StructureCommandsTest, NewTableFromTheUtilitiesOpensInANewWindow) {
    TTableWindow* w = Start({});
    const QString file = Path("fresh.db");
    w->StructureCommands().ChooseNewTable = [&] { return file; };
    QTimer::singleShot(50, [&] {
        TStructer* editor = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TStructer*>(top); e && e->isVisible()) editor = e;
        ASSERT_NE(editor, nullptr);
        editor->LoadDefinitionText("Field00=\"ID\";+;0;;\"\"\r\nField01=\"NAME\";A;20;;\"\"\r\nIx00=\"\";\"ID\";PU\r\n");
        TBoxAnswerer answers({QMessageBox::No});  // not in the calling window: in a new one
        editor->NewTableButton()->click();
        EXPECT_EQ(answers.Texts, QStringList{"Table created...\n\nOpen in calling window?"});
    });
    const size_t windowsBefore = m_hid->Windows().size();
    w->Menu().UtilNewTable->trigger();
    Settle();
    ASSERT_EQ(m_hid->Windows().size(), windowsBefore + 1);
    TTableWindow* opened = m_hid->Windows().back();
    ASSERT_TRUE(opened->Table().Active());
    EXPECT_EQ(opened->Table().FieldCount(), 2);
    EXPECT_EQ(opened->Table().Fields(0).DataType(), TFieldType::ftAutoInc);
}

// Serial On/Off asks about the field it found and switches it; the window's own table is
// closed meanwhile and open again afterwards.
TEST_F(StructureCommandsTest, SerialOnOffSwitchesTheFieldFound) {
    TTable t;
    t.SetDatabaseName(m_dir.path().toStdString());
    t.SetTableName("ser.db");
    t.FieldDefs().Add("ID", TFieldType::ftAutoInc);
    t.FieldDefs().Add("NAME", TFieldType::ftString, 10);
    t.CreateTable();
    TTableWindow* w = Start({Path("ser.db")});
    ASSERT_TRUE(w->Table().Active());
    w->StructureCommands().ChooseTable = [&](const QString&, const QString&, const QString&) { return Path("ser.db"); };
    struct Step { const char* question; TFieldType after; };
    for (const Step& step : {Step{"Do you want to switch OFF serial field ID for this table?", TFieldType::ftInteger},
                             Step{"Do you want to switch ON serial field ID for this table?", TFieldType::ftAutoInc}}) {
        TBoxAnswerer answers({QMessageBox::Yes});
        w->Menu().UtilSerialOnOff->trigger();
        EXPECT_EQ(answers.Texts, QStringList{step.question});
        ASSERT_TRUE(w->Table().Active());
        EXPECT_EQ(w->Table().Fields(0).DataType(), step.after);
    }
}

TEST_F(StructureCommandsTest, LastSerialWritesTheValueTyped) {
    TTableWindow* w = Start({});
    TTable t;
    t.SetDatabaseName(m_dir.path().toStdString());
    t.SetTableName("ser.db");
    t.FieldDefs().Add("ID", TFieldType::ftAutoInc);
    t.FieldDefs().Add("NAME", TFieldType::ftString, 10);
    t.CreateTable();
    const std::string path = Path("ser.db").toStdString();
    w->StructureCommands().ChooseTable = [&](const QString& title, const QString&, const QString&) {
        EXPECT_EQ(title, "Select a PARADOX table for EXCLUSIVE use...");
        return Path("ser.db");
    };
    QString proposed;
    test::OnNextModal([&](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->windowTitle(), "New serial value");
        EXPECT_EQ(input->labelText(), "Enter new value for \"Last Serial\"");
        proposed = input->textValue();
        input->setTextValue("41");
        input->accept();
    });
    w->Menu().UtilLastSerial->trigger();
    EXPECT_EQ(proposed, "0");
    EXPECT_EQ(ReadLastSerial(path), 41);
}

}  // namespace
}  // namespace korvex
