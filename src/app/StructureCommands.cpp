/*
 * Connects the structure menu items to commands that show, change or create table structures and
 * set a Paradox table's serial values. The window's own table is edited by a TStructer embedded in
 * its splitter: RestructureMnuClick puts it there and switches the other controls off, and
 * SerClosed removes it and reopens the table. While it is there m_editor is set, which steers the
 * menu states and the Apply, Move and Close items. Other files are handled by a separate
 * TStructer, whose result OpenResult then opens. The serial commands close the window's table
 * first when it is the chosen file, and reopen it afterwards.
 */
#include "app/StructureCommands.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTableView>

#include "app/MainHid.h"
#include "app/TableOpen.h"
#include "app/TableWindow.h"
#include "engine/Table.h"
#include "foundation/Errors.h"
#include "foundation/FileUtil.h"
#include "foundation/ui/MessageBoxes.h"
#include "grid/DBGridP.h"
#include "structure/SerialField.h"
#include "structure/ui/Structer.h"

namespace korvex {

namespace {

const QString kTablesFilter =
    QStringLiteral("Tables... (*.dbf *.db *.DBF *.DB);;Paradox tables (*.db *.DB);;DBF Tables (*.dbf *.DBF);;All files (*)");
const QString kParadoxFilter = QStringLiteral("Paradox tables (*.db *.DB);;All files (*)");
const QString kNewTableFilter = QStringLiteral("Paradox tables (*.db);;DBF Tables (*.dbf);;All files (*)");

// Compares absolute paths first, then canonical ones, which see through symbolic links. The
// canonical test needs both files to exist: canonicalFilePath() is empty for a missing file, so
// two missing files would otherwise count as the same. An empty path matches nothing.
bool SameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    const QFileInfo fa(a), fb(b);
    return fa.absoluteFilePath() == fb.absoluteFilePath() ||
           (fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath());
}

// A table object for a file: its folder and its name.
void PointAt(TTable& table, const QString& file) {
    const std::string path = file.toLocal8Bit().toStdString();
    table.SetDatabaseName(DirName(path));
    table.SetTableName(BaseName(path));
}

QString ProposedName(const TTableWindow& window) {
    const QString last = window.LastFileName();
    return last.isEmpty() ? QString() : QFileInfo(last).completeBaseName() + QStringLiteral(".db");
}

}  // namespace

// Installs the default dialogs as replaceable functions and connects the menu items. The window's
// menu must already be built, because its actions are used here.
TStructureCommands::TStructureCommands(TTableWindow& window) : m_window(window) {
    ChooseTable = [this](const QString& title, const QString& filter, const QString& proposed) {
        QFileDialog dialog(&m_window, title, m_window.CurrentFolder(), filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (!proposed.isEmpty()) dialog.selectFile(proposed);
        // A cancelled dialog gives an empty string, which the callers take as "do nothing".
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    ChooseNewTable = [this] {
        QFileDialog dialog(&m_window, QStringLiteral("Select new table"), m_window.CurrentFolder(), kNewTableFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    RunEditor = [](TStructer& editor) { return editor.exec(); };
    const TTableWindowMenu& m = window.Menu();
    const auto bind = [this](QAction* action, const std::function<void()>& handler) {
        // Handlers go through the window's RunCommand, so the exceptions thrown by these commands
        // pass to it. The window is the connection's context, which ends the connection when the
        // window is destroyed.
        QObject::connect(action, &QAction::triggered, &m_window, [this, handler] { m_window.RunCommand(handler); });
    };
    bind(m.Restructure, [this] { RestructureMnuClick(1); });
    bind(m.InfoStructure, [this] { RestructureMnuClick(0); });
    bind(m.UtilNewTable, [this] { Newtable2Click(); });
    bind(m.UtilInfoStructure, [this] { InfoStructureUtilClick(); });
    bind(m.UtilRestructure, [this] { ReStructureUtilClick(); });
    bind(m.UtilLastSerial, [this] { LastSerialMnuClick(); });
    bind(m.UtilSerialOnOff, [this] { SerialOnOffItemClick(); });
    for (QAction* a : {m.UtilNewTable, m.UtilInfoStructure, m.UtilRestructure, m.UtilLastSerial, m.UtilSerialOnOff})
        a->setEnabled(true);
    // Bound by position: a change in the order of this menu must be repeated here, and with fewer
    // than five items at() fails.
    const QList<QAction*> items = m.RestructureMenu->actions();  // Apply, New table, Close, Move Up, Move Down
    bind(items.at(0), [this] { RestApply(0); });
    bind(items.at(1), [this] { RestApply(1); });
    bind(items.at(2), [this] { CloseStructureMnuClick(); });
    bind(items.at(3), [this] { RestMove(-1); });
    bind(items.at(4), [this] { RestMove(1); });
    for (QAction* a : items) a->setEnabled(true);
}

TStructureCommands::~TStructureCommands() = default;

TStructer* TStructureCommands::Embedded() const { return m_editor; }

// Both items stay enabled while the editor is embedded, even if the table is not active.
// Restructure otherwise needs a table with a file path, which showing the structure does not.
void TStructureCommands::UpdateMenu() {
    const TTableWindowMenu& m = m_window.Menu();
    const bool open = m_window.Table().Active();
    m.InfoStructure->setEnabled(open || m_editor);
    m.Restructure->setEnabled((open && !m_window.FullPath().isEmpty()) || m_editor);
}

TStructer& TStructureCommands::Prepare(TStructer& editor) {
    if (const TmainHid* hid = TmainHid::Instance()) editor.ApplyEditorFont(hid->SharedFont());
    editor.ChooseNewTable = ChooseNewTable;
    return editor;
}

// False switches the window to structure editing: the grid and the usual menus give way to the
// restructure menu, whose state is the reverse of the others. True switches it back.
void TStructureCommands::SetControlsEnabled(bool on) {
    const TTableWindowMenu& m = m_window.Menu();
    m.Commands->menuAction()->setEnabled(on);
    for (QAction* a : {m.Open1, m.CloseTable}) a->setEnabled(on);
    m.Favourites->menuAction()->setEnabled(on);
    m.RestructureMenu->menuAction()->setVisible(!on);
    m.RestructureMenu->menuAction()->setEnabled(!on);
    m_window.Grid()->setVisible(on);
    if (QSplitter* splitter = qobject_cast<QSplitter*>(m_window.centralWidget()))
        if (QWidget* panel = splitter->widget(splitter->count() - 1)) panel->setEnabled(on);
}

// Tag 0 shows the structure for information; another value allows changes. Does nothing if an
// editor is already embedded or a pending edit is not resolved.
void TStructureCommands::RestructureMnuClick(int tag) {
    if (m_editor) return;
    if (!m_window.ResolvePendingEdit()) return;
    // Read before the panel is collapsed, so SerClosed can expand it again.
    m_expandAgain = m_window.RightPanelExpanded();
    if (m_expandAgain) m_window.SetRightPanelExpanded(false);
    auto* splitter = qobject_cast<QSplitter*>(m_window.centralWidget());
    TStructer* editor = TStructer::CreateEmbedded(&m_window);
    // Set before binding, so that SerClosed finds the editor and removes it if BindTable fails.
    m_editor = editor;
    splitter->insertWidget(0, editor);
    splitter->setStretchFactor(0, 1);
    SetControlsEnabled(false);
    try {
        editor->BindTable(m_window.Table());
    } catch (const Exception& e) {
        ErrorBox(QString::fromLocal8Bit(e.what()));
        // Called directly, because OnClosed is not connected yet; it undoes the insertion and the
        // disabled controls.
        SerClosed();
        return;
    }
    editor->SetInformationMode(tag == 0);
    Prepare(*editor);
    // Queued, so the editor has returned from its own closing code before SerClosed hides and
    // deletes it.
    editor->OnClosed = [this] { QMetaObject::invokeMethod(&m_window, [this] { m_window.RunCommand([this] { SerClosed(); }); }, Qt::QueuedConnection); };
    editor->show();
    UpdateMenu();
}

// The table is closed and opened anew so that the window shows the structure as it is now, and
// exclusive use is given up while it is closed. The editor goes first and the controls come back
// before Open, so the window is usable even if opening fails.
void TStructureCommands::SerClosed() {
    if (m_editor) {
        m_editor->hide();
        // Deleted later from the event loop, since events for the editor may still be under way;
        // m_editor is cleared at once, so the menu commands no longer reach it.
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    SetControlsEnabled(true);
    TTable& table = m_window.Table();
    table.Close();
    table.SetExclusive(false);
    try {
        table.Open();
        m_window.Opener().ShowDataSet(&table);
    } catch (...) {
        // The table could not be opened: menus and panel are restored before the error goes on to
        // the caller.
        m_window.UpdateTableMenus();
        if (m_expandAgain) m_window.SetRightPanelExpanded(true);
        throw;
    }
    m_window.Grid()->View()->setFocus();
    if (m_expandAgain) m_window.SetRightPanelExpanded(true);
    m_expandAgain = false;
}

void TStructureCommands::RestApply(int tag) {
    if (m_editor) m_editor->ApplyBtnClick(tag);
}

void TStructureCommands::RestMove(int tag) {
    if (m_editor) m_editor->MoveClick(tag);
}

void TStructureCommands::CloseStructureMnuClick() {
    // Goes through the editor's own cancel; the window is restored when OnClosed reports back.
    if (m_editor) m_editor->CancelBtnClick();
}

// An empty result file leaves the window as it is. Otherwise the result opens in a new window, or
// replaces this window's table, which is closed first.
void TStructureCommands::OpenResult(const TStructer& editor) {
    const QString file = editor.ResultFile();
    if (file.isEmpty()) return;
    if (editor.ResultInNewWindow()) {
        m_window.NewTableWindow()->OpenTableFile(file);
        return;
    }
    m_window.Menu().CloseTable->trigger();
    m_window.OpenTableFile(file);
}

void TStructureCommands::Newtable2Click() {
    TStructer editor(&m_window);
    Prepare(editor);
    editor.SetCallingWindow(&m_window);
    editor.LoadDefinitionText("");
    // The window can be destroyed while the modeless editor runs; the pointer then becomes null
    // and OpenResult, which uses the window, is skipped.
    QPointer<TTableWindow> window(&m_window);
    const int result = editor.RunModeless();
    if (window && result == QDialog::Accepted) OpenResult(editor);
}

void TStructureCommands::InfoStructureUtilClick() {
    const QString file = ChooseTable(QStringLiteral("Select a table"), kTablesFilter, ProposedName(m_window));
    if (file.isEmpty()) return;
    // Declared before the editor, so it is destroyed after the editor bound to it.
    TTable table;
    PointAt(table, file);
    table.Open();
    TStructer editor(&m_window);
    Prepare(editor);
    editor.BindTable(table);
    editor.SetInformationMode(true);
    RunEditor(editor);
}

void TStructureCommands::ReStructureUtilClick() {
    const QString file = ChooseTable(QStringLiteral("Select a table"), kTablesFilter, ProposedName(m_window));
    if (file.isEmpty()) return;
    // The window's own open table is edited in place, so the same file is not opened a second time
    // beside it.
    if (SameFile(file, m_window.FullPath()) && m_window.Table().Active()) {
        RestructureMnuClick(1);
        return;
    }
    TTable table;
    PointAt(table, file);
    table.Open();
    TStructer editor(&m_window);
    Prepare(editor);
    editor.SetCallingWindow(&m_window);
    editor.BindTable(table);
    if (RunEditor(editor) == QDialog::Accepted) OpenResult(editor);
}

// Runs `work` with the window's table closed if `file` is that table; for another file nothing is
// closed. An unresolved pending edit means `work` does not run at all. A `work` that returns
// early, as on a cancelled dialog, still leads to the reopening below.
void TStructureCommands::WithWindowTableClosedIfSame(const QString& file, const std::function<void()>& work) {
    TTable& own = m_window.Table();
    // Decided before Close, after which Active() could no longer tell whether to reopen.
    const bool reopen = SameFile(file, m_window.FullPath()) && own.Active();
    if (reopen && !m_window.ResolvePendingEdit()) return;
    if (reopen) own.Close();
    try {
        work();
    } catch (...) {
        if (reopen) {
            // A failure to reopen is swallowed here, so that the error from `work` is the one
            // rethrown below.
            try {
                own.Open();
                m_window.Opener().ShowDataSet(&own);
            } catch (...) {
            }
        }
        throw;
    }
    if (reopen) {
        own.Open();
        m_window.Opener().ShowDataSet(&own);
    }
}

void TStructureCommands::LastSerialMnuClick() {
    const QString file =
        ChooseTable(QStringLiteral("Select a PARADOX table for EXCLUSIVE use..."), kParadoxFilter, ProposedName(m_window));
    if (file.isEmpty()) return;
    WithWindowTableClosedIfSame(file, [&] {
        const std::string path = file.toLocal8Bit().toStdString();
        QString value = QString::number(ReadLastSerial(path));
        if (!InputQuery(QStringLiteral("New serial value"), QStringLiteral("Enter new value for \"Last Serial\""), value))
            return;
        bool ok = false;
        // Spaces around the number are allowed: " 42 " gives 42. "12a" and 3000000000, which does
        // not fit an int, are refused before anything is written.
        const int number = value.trimmed().toInt(&ok);
        if (!ok) throw Exception("'" + value.toLocal8Bit().toStdString() + "' is not a valid integer value");
        WriteLastSerial(path, number);
    });
}

void TStructureCommands::SerialOnOffItemClick() {
    const QString file =
        ChooseTable(QStringLiteral("Select a PARADOX table for EXCLUSIVE use..."), kParadoxFilter, ProposedName(m_window));
    if (file.isEmpty()) return;
    WithWindowTableClosedIfSame(file, [&] {
        const std::string path = file.toLocal8Bit().toStdString();
        // Local to this function, so it is gone before WithWindowTableClosedIfSame reopens the
        // window's table; an exclusive open still held would stand in its way.
        TTable table;
        table.SetDatabaseName(DirName(path));
        table.SetTableName(StemName(path));
        table.SetTableType("PARADOX");
        table.SetExclusive(true);
        try {
            table.Open();
        } catch (const Exception& e) {
            ErrorBox(QStringLiteral("Cannot open the table for exclusive use:\r\n\r\n") + QString::fromLocal8Bit(e.what()));
            // A normal return after the box, so the window's table is reopened as after success.
            return;
        }
        std::string name;
        // Answers whether the table has a serial field and fills in the name used in the question
        // and the switch. A table with one is offered "OFF" and SwitchSerialField gets false;
        // without one it is "ON" and true.
        const bool serial = FindSerialField(table, name);
        if (!AskYesNo(QStringLiteral("Do you want to switch %1 serial field %2 for this table?")
                          .arg(serial ? QStringLiteral("OFF") : QStringLiteral("ON"), QString::fromLocal8Bit(name))))
            return;
        try {
            SwitchSerialField(table, path, name, !serial);
        } catch (const Exception& e) {
            ErrorBox(QStringLiteral("Error occured during setting serial:\r\n\r\n") + QString::fromLocal8Bit(e.what()));
        }
    });
}

}  // namespace korvex
