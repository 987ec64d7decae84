// The table window as a user meets it: tables named on the command line, and a record with
// typed changes when the table is about to go (the window closes, "&Close table", another
// table opens in the window, "E&xit").
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTableView>

#include "AppTestSupport.h"
#include "app/TableOpen.h"
#include "grid/DBGridP.h"
#include "grid/DBGridInplaceEdit.h"

namespace korvex {
namespace {

using WindowLifecycle = test::WindowTest;

// The current folder of the test process, put back at the end.
class TCurrentFolderGuard {
public:
    explicit TCurrentFolderGuard(const QString& folder) : m_old(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~TCurrentFolderGuard() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

// Opening a table makes its folder the current one; relative paths of the command line are
// still taken against the folder the program started in.
TEST_F(WindowLifecycle, RelativeCommandLinePathsOpenEveryTable) {
    QDir(m_dir.path()).mkdir("examples");
    const QString a = test::MakeDbf(Path("examples"), "customers.dbf", 2);
    const QString b = test::MakeDbf(Path("examples"), "orders.dbf", 3);
    const TCurrentFolderGuard cwd(m_dir.path());
    Start({"examples/customers.dbf", "examples/orders.dbf"});
    ASSERT_EQ(m_hid->Windows().size(), 2u);
    EXPECT_EQ(m_hid->Windows()[0]->FullPath(), a);
    EXPECT_EQ(m_hid->Windows()[1]->FullPath(), b);
    EXPECT_EQ(m_hid->Windows()[1]->windowTitle(), b + " [Korvex]");
    EXPECT_TRUE(m_hid->Windows()[1]->Table().Active());
}

TEST_F(WindowLifecycle, AMissingCommandLineTableGivesTheOpenError) {
    QString caption, text;
    test::OnNextModal([&](QWidget* box) {
        caption = box->windowTitle();
        text = static_cast<QMessageBox*>(box)->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    TTableWindow* w = Start({Path("nothere.dbf")});
    for (int i = 0; i < 50 && text.isEmpty(); ++i) QTest::qWait(20);
    EXPECT_NE(text.indexOf("nothere.dbf"), -1) << text.toStdString();
    EXPECT_NE(text.indexOf("does not exist"), -1) << text.toStdString();
    EXPECT_FALSE(w->Table().Active());
}

// The stored NAME of the first record of a table file, read past any window.
QString StoredName(const QString& path) {
    TTable t;
    t.SetDatabaseName(QFileInfo(path).absolutePath().toStdString() + "/");
    t.SetTableName(QFileInfo(path).fileName().toStdString());
    t.Open();
    return QString::fromStdString(t.FieldByName("NAME").AsString());
}

// Presses the button of the next box whose text is `button`; reports the box's text.
void AnswerNextBox(const QString& button, QString* text) {
    test::OnNextModal([button, text](QWidget* w) {
        auto* box = static_cast<QMessageBox*>(w);
        if (text) *text = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) return b->click();
        ADD_FAILURE() << "no button " << button.toStdString();
        box->reject();
    });
}

TEST_F(WindowLifecycle, TypedChangesAreNotLostWhenTheTableGoes) {
    struct TWay {
        const char* What;
        std::function<void(TTableWindow&, const QString& other)> Leave;
        bool WindowGoes;
    };
    const TWay ways[] = {
        {"window closes", [](TTableWindow& w, const QString&) { w.close(); }, true},
        {"Exit", [](TTableWindow& w, const QString&) { w.Menu().Exit->trigger(); }, true},
        {"Close table", [](TTableWindow& w, const QString&) { w.Menu().CloseTable->trigger(); }, false},
        {"another table here",
         [](TTableWindow& w, const QString& other) {
             AnswerNextBox(QStringLiteral("&Ne"), nullptr);  // "Open in new window?"
             w.Opener().OpenChosenFile(other);
         },
         false},
    };
    struct TAnswer {
        const char* Button;
        const char* Stored;  // the first record's NAME afterwards
        bool Stays;          // the window keeps the table and the typed text
    };
    const TAnswer answers[] = {{"&Stay", "R0", true}, {"&Discard", "R0", false}, {"&Post", "Z", false}};
    for (const TWay& way : ways) {
        for (const TAnswer& answer : answers) {
            SCOPED_TRACE(std::string(way.What) + ", " + answer.Button);
            const QString a = test::MakeDbf(m_dir.path(), "a.dbf", 2);
            const QString b = test::MakeDbf(m_dir.path(), "b.dbf", 1);
            TTableWindow* w = Start({a});
            w->Menu().Editing->trigger();  // Options > Editing: the grid starts read-only
            QTest::keyClick(w->Grid()->View(), Qt::Key_F2);  // typing never opens the editor
            ASSERT_TRUE(w->Grid()->EditorShowing());
            QTest::keyClicks(w->Grid()->Editor(), "Z");
            QString question;
            if (std::string(way.What) == "another table here") {
                test::OnNextModal([&](QWidget* box) {
                    AnswerNextBox(answer.Button, &question);
                    static_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
                });
                w->Opener().OpenChosenFile(b);
            } else {
                AnswerNextBox(answer.Button, &question);
                way.Leave(*w, b);
            }
            Settle();
            EXPECT_EQ(question, "The edited record is not posted yet. Post it?");
            const bool windowThere = !m_hid->Windows().empty();
            EXPECT_EQ(windowThere, answer.Stays || !way.WindowGoes);
            if (answer.Stays) {
                EXPECT_TRUE(w->Table().Active());
                EXPECT_EQ(w->FullPath(), a);
                ASSERT_TRUE(w->Grid()->EditorShowing());
                EXPECT_EQ(w->Grid()->Editor()->text(), "Z");
                w->Grid()->CancelEdit();
            }
            TearDown();
            m_hid.reset();
            EXPECT_EQ(StoredName(a), answer.Stored);
            QFile::remove(a);
            QFile::remove(b);
        }
    }
}

// A table kept read-only by its driver says why in the message panel.
TEST_F(WindowLifecycle, AReadOnlyTableSaysWhy) {
    const QString a = test::MakeDbf(m_dir.path(), "a.dbf", 2);
    QFile file(a);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(4);
    file.write(QByteArray("\x05", 1));  // the header counts 5 records, the file holds 2
    file.close();
    TTableWindow* w = Start({a});
    EXPECT_TRUE(w->Table().Active());
    EXPECT_NE(w->StatusText(2).indexOf("read-only: the header counts 5 records but the file holds 2"), -1)
        << w->StatusText(2).toStdString();
}

}  // namespace
}  // namespace korvex
