/*
 * Opens, closes and reopens the table of a window, by file path or by alias, and sets up what the
 * window shows with it. Both open routines release the old table, set the database and table
 * names, open with a retry through RetryWithNetFileDir, load the .vis text, record the path and
 * hand over to ShowDataSet for title, look and menus. The table's AfterOpen and AfterClose hooks
 * refresh the menus, and after an open the structure text, also when another command reopens the
 * table. Closing ends in OpenTableFile with an empty path, while m_lastClosedPath keeps the old
 * one for reopening.
 */
#include "app/TableOpen.h"

#include "app/AppFiles.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>

#include "app/TableWindow.h"
#include "app/VisualProps.h"
#include "engine/EngineError.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "foundation/FileUtil.h"
#include "foundation/ui/CommandGuard.h"
#include "foundation/ui/MessageBoxes.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/TableText.h"
#include "structure/StructureTextWriter.h"

namespace korvex {

namespace {

// Joins the entries with ";;", the separator QFileDialog expects between name filters.
QString QtFilter(const char* const* names, int count) {
    QStringList filters;
    for (int i = 0; i < count; ++i) filters << QString::fromLatin1(names[i]);
    return filters.join(QStringLiteral(";;"));
}

// Closes what the window shows and clears its order and session, ready for another table.
void ReleaseTable(TTable& table) {
    if (table.Active()) {
        table.Close();
        // Private sessions left without a dataset by this close are dropped here.
        TOpenHandler::FreeIdleSessions();
    }
    // An index name or field list from the previous table need not exist in the next one, and a
    // private session is bound to the previous folder, so all three are reset before new names are
    // set.
    table.SetIndexName("");
    table.SetIndexFieldNames("");
    table.SetSessionName(kDefaultSessionName);
}

// Why the table cannot be changed when its driver keeps it read-only (a damaged index or memo,
// a header fault, …), for the message panel after the open and after each current cell's
// text; "" when it can be changed. Read after the grid has read its rows, which may be what
// found the damage.
QString ReadOnlyNote(const TDataSet& table) {
    // A closed table or one without a driver has no cursor properties to ask for, and gives no
    // note.
    if (!table.Active() || !table.Driver()) return {};
    const TCursorProps props = table.Driver()->CursorProps();
    if (!props.ReadOnly) return {};
    // The text starts with "; " because callers append it to a message. Without a reason from the
    // driver it reads "; read-only: the table cannot be changed".
    return QStringLiteral("; read-only: ") +
           QString::fromLocal8Bit(props.ReadOnlyReason.empty() ? "the table cannot be changed" : props.ReadOnlyReason);
}

}  // namespace

TOpenHandler::TOpenHandler(TTableWindow& window) : m_window(window) {
    ChooseFile = [this](const QString& folder, const QString& proposed) {
        static const char* const kFilters[] = {"Tables... (*.dbf *.db *.DBF *.DB)",
                                               "Paradox tables (*.db *.DB)", "DBF Tables (*.dbf *.DBF)",
                                               "All files (*)"};
        QFileDialog dialog(&m_window, QStringLiteral("Select a table"), folder, QtFilter(kFilters, 4));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (!proposed.isEmpty()) dialog.selectFile(proposed);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    const TTableWindowMenu& m = window.Menu();
    auto bind = [&](QAction* action, void (TOpenHandler::*handler)()) {
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, &window,
                         [this, handler] { m_window.RunCommand([&] { (this->*handler)(); }); });
    };
    bind(m.Open1, &TOpenHandler::Open1Click);
    bind(m.CloseTable, &TOpenHandler::CloseMnuClick);
    bind(m.ReOpen, &TOpenHandler::ReOpenMnuClick);
    bind(m.BrowseFolder, &TOpenHandler::BrowseBtnClick);
    // Must follow the bind calls, which enable each action they connect. There is nothing to close
    // yet; UpdateTableMenus runs after each open and close.
    m.CloseTable->setEnabled(false);
    TTable& table = window.Table();
    // Set on the table itself, so these run for opens and closes from other code as well, such as
    // the reopen after a pack.
    table.AfterOpen = [this](TDataSet&) { AfterOpen(); };
    table.AfterClose = [this](TDataSet&) { AfterClose(); };
}

void TOpenHandler::Open1Click() {
    QString proposed;
    if (!m_window.LastFileName().isEmpty())
        proposed = QFileInfo(m_window.LastFileName()).completeBaseName() + ".db";
    const QString path = ChooseFile(m_window.CurrentFolder(), proposed);
    if (path.isEmpty()) return;
    OpenChosenFile(path);
}

void TOpenHandler::OpenChosenFile(const QString& path) {
    // An exact text comparison with the window's recorded path. It comes first, so a refused file
    // changes neither the folder nor the table.
    if (path == m_window.FullPath()) {
        WarningBox("File " + path + "\n is already opened in this window...");
        return;
    }
    // Set before the question below, so the chosen folder is kept even when the user cancels
    // there.
    m_window.SetCurrentFolder(QFileInfo(path).absolutePath());
    TDataSet* shown = m_window.ShownDataSet();
    if (shown && shown->Active()) {
        const TBoxAnswer answer = AskYesNoCancel(QStringLiteral("Open in new window?"));
        if (answer == TBoxAnswer::Cancel) return;
        if (answer == TBoxAnswer::Yes) {
            m_window.NewTableWindow()->OpenTableFile(path);
            return;
        }
        if (!m_window.ResolvePendingEdit()) return;
        // Closing through the command rather than directly records the old path, which lets the
        // reopen command bring that table back.
        CloseMnuClick();
    }
    m_window.OpenTableFile(path);
    m_window.Grid()->setFocus();
}

// An empty path is a valid call and means "no table": it clears the window's paths and .vis text
// and shows the closed table. CloseMnuClick relies on this. An unresolved pending edit stops the
// call before anything changes.
void TOpenHandler::OpenTableFile(const QString& pathIn) {
    if (!m_window.ResolvePendingEdit()) return;
    QString path = pathIn;
    m_alias.clear();
    m_aliasTable.clear();
    TTable& table = m_window.Table();
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isFile()) {
        ReleaseTable(table);
        table.SetDatabaseName(WithSeparator(info.absolutePath()).toStdString());
        table.SetTableName(info.fileName().toStdString());
        try {
            table.Open();
        } catch (const EDBEngineError& e) {
            // The retry is given the first error and looks for a network entry in it; when it
            // cannot open the table, that first error goes on to the caller.
            if (!RetryWithNetFileDir(info.absolutePath(), table, e)) throw;
        }
        m_window.DatabaseBox()->setEditText(QString::fromStdString(table.DatabaseName()));
        m_window.SetCurrentFolder(info.absolutePath());
        QDir::setCurrent(info.absolutePath());
    } else {
        path.clear();
    }
    // Cleared even when no .vis file follows, so the previous table's settings are not applied to
    // this one by ShowDataSet.
    m_window.VisualProps().SetTableText(QString());
    // The settings file sits beside the table under its base name: "orders.db" looks for
    // "orders.vis".
    if (!path.isEmpty()) ApplyVisFile(info.absolutePath() + "/" + info.completeBaseName() + ".vis", true);
    m_window.SetLastFileName(path);
    // Both paths are set before ShowDataSet, which takes the window title from FullPath.
    m_window.SetFullPath(path.isEmpty() ? QString() : info.absoluteFilePath());
    ShowDataSet(&table);
    m_window.SetStatusText(QString("Table %1 ...").arg(QString::fromStdString(table.TableName())) + ReadOnlyNote(table));
}

void TOpenHandler::ApplyVisFile(const QString& visPath, bool forTable) {
    const auto found = FindFileNoCase(QFileInfo(visPath).absolutePath().toStdString(),
                                      QFileInfo(visPath).fileName().toStdString());
    // Having no .vis file is normal and leaves the look as it is. The search ignores case, so
    // "ORDERS.VIS" is found too.
    if (!found) return;
    const QString text = ReadFileText(QString::fromStdString(*found));
    // Keeps the text so that ShowDataSet can apply it again each time the open table is shown.
    if (forTable) m_window.VisualProps().SetTableText(text);
    m_window.VisualProps().ApplyVisualProps(text);
}

void TOpenHandler::OpenAliasTable(const QString& alias, const QString& tableName) {
    if (!m_window.ResolvePendingEdit()) return;
    TTable& table = m_window.Table();
    ReleaseTable(table);
    table.SetDatabaseName(alias.toStdString());
    table.SetTableName(tableName.toStdString());
    // Serves only the network retry; the open itself goes by alias and table name.
    QString path;
    try {
        const auto params = Session().GetAliasParams(alias.toStdString());
        if (const auto it = params.find("PATH"); it != params.end()) path = QString::fromStdString(it->second);
    } catch (const std::exception&) {
        // An alias without a readable path is opened by name only.
    }
    try {
        table.Open();
    } catch (const EDBEngineError& e) {
        if (!RetryWithNetFileDir(path, table, e)) throw;
    }
    m_window.DatabaseBox()->setEditText(alias);
    // Recorded only after a successful open; OpenTableFile clears both when the window goes over
    // to a file.
    m_alias = alias;
    m_aliasTable = tableName;
    m_window.VisualProps().SetTableText(QString());
    ApplyVisFile(m_window.VisualProps().VisFileNameFor(alias, tableName), true);
    m_window.SetLastFileName(QString());
    // A table opened by alias has no file path in the window, so ShowDataSet falls back to the
    // table name for the title.
    m_window.SetFullPath(QString());
    ShowDataSet(&table);
    m_window.SetStatusText(QString("Table %1 ...").arg(alias + ":" + tableName) + ReadOnlyNote(table));
}

// The window's own table gets the title, its kept .vis text and a refresh; another open dataset
// gets the query's settings, if any. Null is allowed and updates just the menus and status panels.
void TOpenHandler::ShowDataSet(TDataSet* dataSet) {
    m_window.SetShownDataSet(dataSet);
    TTable& table = m_window.Table();
    if (dataSet == &table) {
        const QString name = m_window.FullPath().isEmpty() ? QString::fromStdString(table.TableName())
                                                           : m_window.FullPath();
        m_window.setWindowTitle(QString("%1 [Korvex]").arg(name));
        const QString vis = m_window.VisualProps().TableText();
        // Applied on every show, so a table that a command has closed and reopened gets its look
        // back.
        if (table.Active() && !vis.isEmpty()) m_window.VisualProps().ApplyVisualProps(vis);
        if (table.Active()) {
            try {
                table.Refresh();
            } catch (const std::exception&) {
                // Showing continues with what was read.
            }
        }
    } else if (dataSet && dataSet->Active() && !m_window.VisualProps().QueryText().isEmpty()) {
        m_window.VisualProps().ApplyVisualProps(m_window.VisualProps().QueryText());
    }
    m_window.UpdateTableMenus();
    m_window.UpdateStatusPanels();
}

void TOpenHandler::AfterOpen() {
    WriteStructureText(m_window.Table());
    m_window.UpdateTableMenus();
}

void TOpenHandler::WriteStructureText(TDataSet& table) {
    TStringList lines;
    // The cast fails for a dataset that is not a table, which then has no name to print. A table
    // "orders.db" gives the heading "[ORDERS.DB]".
    const auto* asTable = dynamic_cast<const TTable*>(&table);
    const std::string name =
        asTable ? QFileInfo(QString::fromStdString(asTable->TableName())).fileName().toUpper().toStdString() : "???";
    lines.push_back("[" + name + "]");
    for (int i = 0; i < table.FieldCount(); ++i) {
        const TField& f = table.Fields(i);
        // Taken from the live field, so the line carries the current width, visibility and label
        // along with the definition.
        const TFieldDisplay display{f.DisplayWidth(), f.Visible(), f.DisplayLabel()};
        lines.push_back(FieldLineKey(i) + "=" + WriteFieldLine(f.Def(), &display));
    }
    WriteIndexLines(table.IndexDefs().List(), lines);
    // Names and labels are in the table's own code page; without a driver 0 is passed. The joined
    // text is decoded as a whole, then its line ends are reduced to "\n" for the editor.
    const int codePage = table.Driver() ? table.Driver()->CursorProps().CodePage : 0;
    m_window.StructureEditor()->setPlainText(
        TableToQString(JoinDefinitionLines(lines), codePage).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TOpenHandler::AfterClose() { m_window.UpdateTableMenus(); }

void TOpenHandler::CloseMnuClick() {
    if (!m_window.ResolvePendingEdit()) return;
    // Must be read before OpenTableFile below, which empties FullPath.
    m_lastClosedPath = m_window.FullPath();
    m_window.Menu().ReOpen->setVisible(true);
    m_window.Menu().ReOpen->setEnabled(true);
    m_window.Table().Close();
    OpenTableFile(QString());
    // The empty-path open does not go through ReleaseTable, so idle private sessions are dropped
    // here.
    FreeIdleSessions();
}

void TOpenHandler::ReOpenMnuClick() {
    // Hidden once used; the next close shows it again with a new path.
    m_window.Menu().ReOpen->setVisible(false);
    OpenTableFile(m_lastClosedPath);
}

void TOpenHandler::BrowseBtnClick() { BrowseForFolder(); }

// Starts in the process's current directory. On cancel neither that directory nor the window's
// folder changes.
bool TOpenHandler::BrowseForFolder() {
    const QString folder = QFileDialog::getExistingDirectory(
        &m_window, QStringLiteral("Select database directory..."), QDir::currentPath());
    if (folder.isEmpty()) return false;
    QDir::setCurrent(folder);
    m_window.SetCurrentFolder(folder);
    return true;
}

void TOpenHandler::ShowCurrentCell() {
    TDBGridP* grid = m_window.Grid();
    TField* field = grid->CurrentField();
    TDataSet* ds = m_window.ShownDataSet();
    if (!field || !ds || !ds->Active()) return;
    const int codePage = grid->Model().CodePage();
    const QString name = TableToQString(field->FieldName(), codePage);
    // In the filter row there is no record value to read, so only the field name is shown.
    if (grid->InFilterRow()) return m_window.SetStatusText(QStringLiteral("Filter ") + name);
    QString value;
    try {
        value = grid->Model().DisplayText(*field, field->Value());
    } catch (const std::exception&) {
        // A value that cannot be read shows as "?" instead of raising an error on each cell move.
        value = QStringLiteral("?");
    }
    const QString note = ds == &m_window.Table() ? ReadOnlyNote(*ds) : QString();
    // Name and value go into one `arg` call, which fills both places at once; with chained calls a
    // "%2" inside the name would be replaced too.
    m_window.SetStatusText(QString("%1 = \"%2\"").arg(name, value) + note);
}

}  // namespace korvex
