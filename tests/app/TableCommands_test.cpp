#include "app/TableCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QProcess>
#include <QTableView>
#include <QTest>

#include "../engine/paradox/ParadoxTestSupport.h"
#include "AppTestSupport.h"
#include "engine/Table.h"
#include "engine/TableFormat.h"
#include "grid/DBGridP.h"
#include "support/CrossCheck.h"

namespace korvex {
namespace {

std::string Run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buf[4096];
    for (size_t n; pipe && (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, n);
    return out;
}

// What an independent reader finds in the table: pxlib's dump (through the primary index for
// a keyed table) or dbfread's names with its counts of live, deleted and stored records;
// "" when the reader is not installed.
std::string IndependentView(const QString& path) {
    const std::string p = path.toStdString();
    if (path.endsWith(".db")) return test::HavePxDump() ? test::MaskColumn(test::PxDumpThroughIndex(p), -1) : "";
    const bool present = Run("/usr/bin/python3 -c 'import dbfread' 2>/dev/null && echo yes") == "yes\n";
    if (!test::CrossCheckerPresent("python3-dbfread", present)) return "";
    return Run("/usr/bin/python3 -c \"import dbfread\nt = dbfread.DBF('" + p +
               "', encoding='latin1')\nprint(' '.join(r['NAME'] for r in t), 'live', len(t.records), 'deleted', "
               "len(t.deleted), 'stored', t.header.numrecords)\"");
}

// The engine's names of the records in table order.
std::string EngineNames(const QString& path) {
    TTable t;
    t.SetDatabaseName(QFileInfo(path).absolutePath().toStdString() + "/");
    t.SetTableName(QFileInfo(path).fileName().toStdString());
    t.Open();
    std::string names;
    for (t.First(); !t.Eof(); t.Next()) names += (names.empty() ? "" : " ") + t.FieldByName("NAME").AsString();
    return names;
}

// A keyed Paradox table ID, NAME (A 20), NOTES (memo) with a secondary index on NAME and
// `count` records "N0".. in `folder`.
QString MakeKeyedDb(const QString& folder, const QString& name, int count) {
    const std::string path = QDir(folder).filePath(name).toStdString();
    FindTableFormat(".db")->Create(path,
                                   {test::Field("ID", TFieldType::ftInteger), test::Field("NAME", TFieldType::ftString, 20),
                                    test::Field("NOTES", TFieldType::ftMemo, 11)},
                                   {test::IndexDef("", "ID", {TIndexOption::ixPrimary})}, {});
    test::OpenPx(path, true)->AddIndex(test::IndexDef("ByName", "NAME"));
    TTable t;
    t.SetDatabaseName(folder.toStdString() + "/");
    t.SetTableName(name.toStdString());
    t.Open();
    for (int i = 0; i < count; ++i)
        t.AppendRecord({TValue::Integer(i), TValue::Text("N" + std::to_string(i)), TValue::Text(std::string(i % 3 ? 5 : 900, 'm'))});
    return QString::fromStdString(path);
}

// Deletes every record of the table whose place (from 0) is odd.
void DeleteOddRecords(const QString& path) {
    TTable t;
    t.SetDatabaseName(QFileInfo(path).absolutePath().toStdString() + "/");
    t.SetTableName(QFileInfo(path).fileName().toStdString());
    t.Open();
    t.First();
    for (int64_t place = 0; !t.Eof(); ++place) {
        if (place % 2) t.Delete();
        else t.Next();
    }
}

class TableCommandsTest : public test::WindowTest {
protected:
    TTableWindow* OpenWindow(const QString& path) {
        TTableWindow* w = Start({path});
        EXPECT_TRUE(w && w->Table().Active());
        return w;
    }
    static QByteArray Bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(TableCommandsTest, TheItemsAreEnabledExactlyWhenATableIsOpen) {
    TTableWindow* w = Start({});
    const TTableWindowMenu& m = w->Menu();
    EXPECT_FALSE(m.PackTable->isEnabled());
    EXPECT_FALSE(m.Empty->isEnabled());
    EXPECT_TRUE(m.UtilRename->isEnabled());  // it chooses its table itself
    w->OpenTableFile(test::MakeDbf(m_dir.path(), "t.dbf", 3));
    EXPECT_TRUE(m.PackTable->isEnabled());
    EXPECT_TRUE(m.Empty->isEnabled());
    m.CloseTable->trigger();
    EXPECT_FALSE(m.PackTable->isEnabled());
    EXPECT_FALSE(m.Empty->isEnabled());
}

TEST_F(TableCommandsTest, PackReclaimsDeletedRecordsAndLeavesTheTableOpenShared) {
    struct Case {
        const char* name;
        QString (*make)(const QString&, const QString&, int);
        const char* file;
    };
    const Case cases[] = {{"dBASE", &test::MakeDbf, "p.dbf"}, {"keyed Paradox with a secondary index", &MakeKeyedDb, "p.db"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.make(m_dir.path(), c.file, 200);
        DeleteOddRecords(path);
        const std::string before = EngineNames(path);
        const qint64 sizeBefore = QFileInfo(path).size();
        TTableWindow* w = OpenWindow(path);
        const QString title = w->windowTitle();
        const test::TBoxAnswerer answerer({QMessageBox::Ok});
        w->Menu().PackTable->trigger();
        EXPECT_EQ(answerer.Texts, QStringList());
        EXPECT_TRUE(w->Table().Active());
        EXPECT_FALSE(w->Table().Exclusive());
        EXPECT_EQ(w->windowTitle(), title);
        EXPECT_EQ(w->StatusText(1), "100 R");
        EXPECT_EQ(EngineNames(path), before);
        EXPECT_LT(QFileInfo(path).size(), sizeBefore);
        const std::string independent = IndependentView(path);
        if (path.endsWith(".db")) {
            if (!independent.empty()) {
                EXPECT_EQ(independent, test::MaskColumn(test::EngineDump(path.toStdString()), -1));
            }
            EXPECT_EQ(test::CheckReport(path.toStdString()), "");
        } else if (!independent.empty()) {
            EXPECT_EQ(independent, before + " live 100 deleted 0 stored 100\n");
        }
        w->close();
        Settle();
    }
}

TEST_F(TableCommandsTest, PackOfATableAlreadyOpenExclusivelyKeepsItSo) {
    const QString path = test::MakeDbf(m_dir.path(), "x.dbf", 10);
    DeleteOddRecords(path);
    TTableWindow* w = OpenWindow(path);
    TTable& t = w->Table();
    t.Close();
    t.SetExclusive(true);
    t.Open();
    w->Menu().PackTable->trigger();
    EXPECT_TRUE(t.Active());
    EXPECT_TRUE(t.Exclusive());
    EXPECT_EQ(t.RecordCount(), 5);
}

TEST_F(TableCommandsTest, EscapeStopsAPackAndLeavesTheFilesAsTheyWere) {
    const QString path = MakeKeyedDb(m_dir.path(), "big.db", 3000);
    DeleteOddRecords(path);
    const QByteArray before = Bytes(path);
    TTableWindow* w = OpenWindow(path);
    const test::TBoxAnswerer answerer({QMessageBox::Ok});
    QCoreApplication::postEvent(w->Grid()->View(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    w->Menu().PackTable->trigger();
    EXPECT_EQ(answerer.Texts, QStringList());  // stopped silently
    EXPECT_EQ(Bytes(path), before);
    EXPECT_TRUE(w->Table().Active());
    EXPECT_FALSE(w->Table().Exclusive());
    EXPECT_EQ(w->Table().RecordCount(), 1500);
    EXPECT_TRUE(w->menuBar()->isEnabled());
    EXPECT_TRUE(w->centralWidget()->isEnabled());
}

TEST_F(TableCommandsTest, EmptyAsksTwiceAndEmptiesOnlyOnYes) {
    const QString path = test::MakeDbf(m_dir.path(), "e.dbf", 7);
    TTableWindow* w = OpenWindow(path);
    {
        const test::TBoxAnswerer answerer({QMessageBox::No});
        w->Menu().Empty->trigger();
        EXPECT_EQ(answerer.Texts, QStringList{"Really delete all records?"});
        EXPECT_EQ(w->Table().RecordCount(), 7);
    }
    {
        const test::TBoxAnswerer answerer({QMessageBox::Yes, QMessageBox::No});
        w->Menu().Empty->trigger();
        EXPECT_EQ(answerer.Texts, (QStringList{"Really delete all records?", "Pack the table?"}));
    }
    EXPECT_TRUE(w->Table().Active());
    EXPECT_FALSE(w->Table().Exclusive());
    EXPECT_EQ(w->Table().RecordCount(), 0);
    EXPECT_EQ(w->StatusText(1), "0 R");
    EXPECT_EQ(EngineNames(path), "");
    const std::string independent = IndependentView(path);
    if (!independent.empty()) {
        EXPECT_EQ(independent, " live 0 deleted 0 stored 0\n");
    }
}

TEST_F(TableCommandsTest, EmptyOfAQueryResultDeletesItsRecordsOneByOne) {
    const QString path = test::MakeDbf(m_dir.path(), "q.dbf", 150);
    TTableWindow* w = Start({});
    TTable other;  // a dataset that is not the window's table, as a query result is
    other.SetDatabaseName(m_dir.path().toStdString() + "/");
    other.SetTableName("q.dbf");
    other.Open();
    w->SetShownDataSet(&other);
    w->UpdateTableMenus();
    ASSERT_TRUE(w->Menu().Empty->isEnabled());
    {
        const test::TBoxAnswerer answerer({QMessageBox::Yes});
        w->Menu().Empty->trigger();
        EXPECT_EQ(answerer.Texts, QStringList{"Really delete all records?"});
    }
    EXPECT_EQ(other.RecordCount(), 0);
    w->SetShownDataSet(&w->Table());
}

TEST_F(TableCommandsTest, ATableHeldByAnotherWindowIsRefusedAndKeptWhole) {
    const QString path = MakeKeyedDb(m_dir.path(), "held.db", 20);
    DeleteOddRecords(path);
    const QByteArray before = Bytes(path);
    TTableWindow* w = OpenWindow(path);
    TTableWindow* other = w->NewTableWindow();
    other->OpenTableFile(path);
    ASSERT_TRUE(other->Table().Active());
    {
        const test::TBoxAnswerer answerer({QMessageBox::Ok});
        w->Menu().PackTable->trigger();
        ASSERT_EQ(answerer.Texts.size(), 1);
        EXPECT_TRUE(answerer.Texts[0].startsWith("Cannot open table in exclusive mode:\n")) << answerer.Texts[0].toStdString();
        EXPECT_GT(answerer.Texts[0].size(), QString("Cannot open table in exclusive mode:\n").size());
    }
    {
        const test::TBoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
        w->Menu().Empty->trigger();
        EXPECT_EQ(answerer.Texts, (QStringList{"Really delete all records?", "Table cannot be openned exclusively!"}));
    }
    EXPECT_EQ(Bytes(path), before);
    for (TTableWindow* window : {w, other}) {
        EXPECT_TRUE(window->Table().Active());
        EXPECT_FALSE(window->Table().Exclusive());
        EXPECT_EQ(window->Table().RecordCount(), 10);
    }
}

// The real program, started on the table in a process of its own, holds it open (shared) as
// long as it runs.
class TOtherProgram {
public:
    TOtherProgram(const QString& table, const QString& settings) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", settings);
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(KORVEX_EXE), {table});
    }
    ~TOtherProgram() {
        m_process.kill();
        m_process.waitForFinished();
    }
    // Waits (at most a minute: a debug build starts slowly) until the table is taken.
    // Requires: this process does not hold the table.
    bool Holds(const QString& table) {
        for (int i = 0; i < 600 && m_process.state() != QProcess::NotRunning; ++i) {
            TTable probe;
            probe.SetDatabaseName(QFileInfo(table).absolutePath().toStdString() + "/");
            probe.SetTableName(QFileInfo(table).fileName().toStdString());
            probe.SetExclusive(true);
            try {
                probe.Open();
            } catch (const std::exception&) {
                return true;
            }
            probe.Close();
            QTest::qWait(100);
        }
        return false;
    }

private:
    QProcess m_process;
};

TEST_F(TableCommandsTest, ATableAnotherProgramHoldsOpenIsRefusedAndKeptWhole) {
    const QString path = test::MakeDbf(m_dir.path(), "shared.dbf", 12);
    DeleteOddRecords(path);
    const QByteArray before = Bytes(path);
    TOtherProgram program(path, Path("settings"));
    ASSERT_TRUE(program.Holds(path));
    TTableWindow* w = OpenWindow(path);
    {
        const test::TBoxAnswerer answerer({QMessageBox::Ok});
        w->Menu().PackTable->trigger();
        ASSERT_EQ(answerer.Texts.size(), 1);
        EXPECT_TRUE(answerer.Texts[0].startsWith("Cannot open table in exclusive mode:\n")) << answerer.Texts[0].toStdString();
        EXPECT_TRUE(answerer.Texts[0].contains("in use")) << answerer.Texts[0].toStdString();
    }
    {
        const test::TBoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
        w->Menu().Empty->trigger();
        EXPECT_EQ(answerer.Texts, (QStringList{"Really delete all records?", "Table cannot be openned exclusively!"}));
    }
    {
        w->TableCommands().ChooseTable = [&](const QString&, const QString&) { return path; };
        w->TableCommands().ChooseNewName = [&](const QString&, const QString&) { return Path("renamed.dbf"); };
        const test::TBoxAnswerer answerer({QMessageBox::Ok});
        w->Menu().UtilRename->trigger();
        ASSERT_EQ(answerer.Texts.size(), 1);
        EXPECT_TRUE(answerer.Texts[0].contains("in use")) << answerer.Texts[0].toStdString();
    }
    EXPECT_EQ(Bytes(path), before);
    EXPECT_FALSE(QFileInfo::exists(Path("renamed.dbf")));
    EXPECT_TRUE(w->Table().Active());
    EXPECT_FALSE(w->Table().Exclusive());
    EXPECT_EQ(w->Table().RecordCount(), 6);
    EXPECT_EQ(w->windowTitle(), QFileInfo(path).absoluteFilePath() + " [Korvex]");
}

TEST_F(TableCommandsTest, RenameMovesTheTableWithItsCompanionsAndTheTitleFollows) {
    const QString own = MakeKeyedDb(m_dir.path(), "own.db", 5);
    const QString other = MakeKeyedDb(m_dir.path(), "other.db", 3);
    TTableWindow* w = OpenWindow(own);
    QString proposedByOpen;
    QString proposedBySave;
    QString target;
    QString source;
    w->TableCommands().ChooseTable = [&](const QString&, const QString& proposed) {
        proposedByOpen = proposed;
        return source;
    };
    w->TableCommands().ChooseNewName = [&](const QString&, const QString& proposed) {
        proposedBySave = proposed;
        return target;
    };
    // Another table: renamed where it lies; the window's stays.
    source = other;
    target = Path("moved.db");
    w->Menu().UtilRename->trigger();
    EXPECT_EQ(proposedByOpen, "own.db");
    EXPECT_EQ(proposedBySave, other);
    EXPECT_EQ(QDir(m_dir.path()).entryList({"other.*"}, QDir::Files), QStringList());
    EXPECT_EQ(QDir(m_dir.path()).entryList({"moved.*"}, QDir::Files).size(), 5);  // .db .px .mb .X02 .Y02
    EXPECT_EQ(EngineNames(Path("moved.db")), "N0 N1 N2");
    EXPECT_EQ(w->windowTitle(), QFileInfo(own).absoluteFilePath() + " [Korvex]");

    // The window's own table: reopened under its new name, and the title says so.
    source = own;
    target = Path("mine.db");
    w->Menu().UtilRename->trigger();
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo::exists(Path("mine.px")));
    EXPECT_TRUE(QFileInfo::exists(Path("mine.mb")));
    EXPECT_TRUE(w->Table().Active());
    EXPECT_EQ(w->Table().RecordCount(), 5);
    EXPECT_EQ(w->FullPath(), QFileInfo(Path("mine.db")).absoluteFilePath());
    EXPECT_EQ(w->windowTitle(), QFileInfo(Path("mine.db")).absoluteFilePath() + " [Korvex]");
    EXPECT_EQ(test::CheckReport(Path("mine.db").toStdString()), "");
    const std::string independent = IndependentView(Path("mine.db"));
    if (!independent.empty()) {
        EXPECT_EQ(independent, test::MaskColumn(test::EngineDump(Path("mine.db").toStdString()), -1));
    }

    // A name that is taken: refused with the engine's reason, the table open as before.
    source = Path("mine.db");
    target = Path("moved.db");
    const test::TBoxAnswerer answerer({QMessageBox::Ok});
    w->Menu().UtilRename->trigger();
    ASSERT_EQ(answerer.Texts.size(), 1);
    EXPECT_TRUE(answerer.Texts[0].contains("exists")) << answerer.Texts[0].toStdString();
    EXPECT_TRUE(w->Table().Active());
    EXPECT_EQ(EngineNames(Path("moved.db")), "N0 N1 N2");
    EXPECT_EQ(EngineNames(Path("mine.db")), "N0 N1 N2 N3 N4");
}

}  // namespace
}  // namespace korvex
