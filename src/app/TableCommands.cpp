/*
 * Packs, empties and renames tables on behalf of a table window. Menu actions reach the handlers
 * through the window's RunCommand, and a handler settles a pending edit before it touches the
 * window's own table. The work itself runs inside RunThenRestore, so reopening and switching back
 * to shared mode are attempted even after an error, and ShowDataSet then puts the table back on
 * view. Emptying can lead on to packing, and renaming also serves a table the window does not
 * hold, through a temporary TTable.
 */
#include "app/TableCommands.h"

#include <exception>

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>

#include "app/AppFiles.h"
#include "app/TableOpen.h"
#include "app/TableWindow.h"
#include "engine/DataSetGuards.h"
#include "engine/EngineError.h"
#include "engine/EngineProgress.h"
#include "engine/Table.h"
#include "foundation/Errors.h"
#include "foundation/ui/CommandGuard.h"
#include "foundation/ui/MessageBoxes.h"

namespace korvex {

namespace {

// Runs `work`, then `restore` on every path; the first error of the two goes on.
void RunThenRestore(const std::function<void()>& work, const std::function<void()>& restore) {
    // Held here rather than thrown at once, because `restore` must run first. An error from
    // `restore` is kept only when `work` succeeded, so the user sees the cause and not its
    // consequence.
    std::exception_ptr failure;
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        restore();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
}

// The engine's progress in the window's message panel; Escape stops the work.
class TWindowProgress : public TEngineProgress {
public:
    explicit TWindowProgress(TTableWindow::TLongCommand& command) : m_command(command) {}
    // Called by the engine during its work. An EAbort out of Tick is turned into the abort flag,
    // so the engine ends its own operation instead of having that exception thrown through it;
    // other exceptions pass on.
    void Progress(const std::string& what, int64_t done, int64_t total, bool& abort) override {
        try {
            m_command.Tick(QStringLiteral("%1... %2 of %3 (Esc stops)")
                               .arg(QString::fromLocal8Bit(what)).arg(done).arg(total));
        } catch (const EAbort&) {
            abort = true;
        }
    }

private:
    TTableWindow::TLongCommand& m_command;
};

// Returns "" when the dialog is cancelled. `save` picks between a name that may be new and a file
// that must exist.
QString ChooseInDialog(QWidget* parent, const QString& title, const QString& folder, const QString& proposed,
                       bool save) {
    QFileDialog dialog(parent, title, folder,
                       QStringLiteral("Paradox tables (*.db *.DB);;All files (*)"));
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the engine refuses an existing name
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!proposed.isEmpty()) dialog.selectFile(proposed);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

// Compares canonical paths, so two spellings or a link to one file count as the same. Both files
// must exist, since Qt gives an empty canonical path for a missing file and two missing files
// would otherwise compare equal.
bool SameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

}  // namespace

void PackTable(TTable& table) {
    if (!table.Active()) throw EDBEngineError(kErrInvalidRequest, "Table must be opened to pack");
    if (!table.Exclusive()) throw EDBEngineError(kErrInvalidRequest, "Table must be opened exclusively to pack");
    const std::string& type = table.Format().TableType;
    if (type != "PARADOX" && type != "DBASE")
        throw EDBEngineError(kErrNotSupported, "Table must be either of Paradox or dBASE type to pack");
    table.Pack();
}

TTableCommands::TTableCommands(TTableWindow& window) : m_window(window) {
    ChooseTable = [this](const QString& folder, const QString& proposed) {
        return ChooseInDialog(&m_window, QStringLiteral("Select a table"), folder, proposed, false);
    };
    ChooseNewName = [this](const QString& folder, const QString& proposed) {
        return ChooseInDialog(&m_window, QStringLiteral("Select new table"), folder, proposed, true);
    };
    const TTableWindowMenu& m = window.Menu();
    // The window is the connection's context, so the connection ends with it. RunCommand wraps the
    // handler, which therefore may throw.
    const auto bind = [this](QAction* action, void (TTableCommands::*handler)()) {
        QObject::connect(action, &QAction::triggered, &m_window,
                         [this, handler] { m_window.RunCommand([&] { (this->*handler)(); }); });
    };
    bind(m.PackTable, &TTableCommands::PacktableMnuClick);
    bind(m.Empty, &TTableCommands::EmptyMnuClick);
    bind(m.UtilRename, &TTableCommands::RenameUtilClick);
    // Enabled once here and left out of UpdateMenu: renaming asks for its file and needs no open
    // table.
    m.UtilRename->setEnabled(true);
}

// Packing needs the window's own table, open and on view; emptying also takes another shown
// dataset, such as a query result.
void TTableCommands::UpdateMenu() {
    const TTableWindowMenu& m = m_window.Menu();
    const TDataSet* shown = m_window.ShownDataSet();
    const bool tableOpen = m_window.Table().Active();
    m.PackTable->setEnabled(tableOpen && shown == &m_window.Table());
    m.Empty->setEnabled(shown && shown->Active() && (shown != &m_window.Table() || tableOpen));
}

void TTableCommands::PacktableMnuClick() {
    if (!m_window.ResolvePendingEdit()) return;
    TTable& table = m_window.Table();
    // Both states are read before anything changes, as the restore step decides by them. A table
    // found closed but exclusive, for example, is opened, packed and closed again, and its mode is
    // left alone.
    const bool wasOpen = table.Active();
    const bool wasExclusive = table.Exclusive();
    RunThenRestore(
        [&] {
            // A table already open exclusively is packed as it stands, without a close and reopen.
            if (!wasOpen || !wasExclusive) {
                try {
                    table.Close();
                    table.SetExclusive(true);
                    try {
                        table.Open();
                    } catch (const EDBEngineError& e) {
                        const QString folder = QFileInfo(m_window.FullPath()).absolutePath();
                        // A failed retry rethrows into the outer catch, which shows the warning.
                        // The `return` there leaves only this lambda, so the restore step still
                        // runs.
                        if (!TOpenHandler::RetryWithNetFileDir(folder, table, e)) throw;
                    }
                } catch (const std::exception&) {
                    MessageDlg("Cannot open table in exclusive mode:\n" + CurrentErrorText(), TMsgDlgType::Warning);
                    return;
                }
            }
            PackWithProgress(table);
        },
        [&] {
            // The mode is switched back while the table is closed, then the table is reopened only
            // if it was open at the start.
            if (!wasExclusive) {
                if (table.Active()) table.Close();
                table.SetExclusive(false);
                if (wasOpen) table.Open();
            } else if (!wasOpen) {
                table.Close();
            }
            if (table.Active()) m_window.ShowDataSet(&table);
        });
}

void TTableCommands::PackWithProgress(TTable& table) {
    {
        // The inner block ends the progress hook and then the long command before the status text
        // is set. The hook is declared last so that it goes first, while the objects it points to
        // still exist.
        TTableWindow::TLongCommand command(m_window);
        TWindowProgress progress(command);
        const TEngineProgressGuard hook(&progress);
        PackTable(table);
    }
    m_window.SetStatusText(QStringLiteral("Table %1 packed").arg(QString::fromLocal8Bit(table.TableName())));
}

void TTableCommands::EmptyMnuClick() {
    TDataSet* shown = m_window.ShownDataSet();
    if (!shown || !shown->Active() || !m_window.ResolvePendingEdit()) return;
    if (!AskYesNo(QStringLiteral("Really delete all records?"), true)) return;
    // The window's table is emptied in one engine call under exclusive use; another dataset has
    // its records deleted one by one.
    if (shown == &m_window.Table()) EmptyWindowTable();
    else DeleteAllRecords(*shown);
    m_window.UpdateStatusPanels();
}

void TTableCommands::DeleteAllRecords(TDataSet& dataSet) {
    TTableWindow::TLongCommand command(m_window);
    const TDisableControlsGuard quiet(dataSet);
    // Taken before the first delete, so the message counts against the starting number.
    const int64_t total = dataSet.RecordCount();
    int64_t deleted = 0;
    dataSet.First();
    // No Next is needed: after a delete the cursor stands on a remaining record, until none is
    // left.
    while (!dataSet.IsEmpty()) {
        dataSet.Delete();
        // Reports on every 64th record, so 200 records give messages at 64, 128 and 192. Escape
        // makes Tick throw, which ends the loop; records deleted by then are not put back here.
        if (++deleted % 64 == 0)
            command.Tick(QStringLiteral("Deleting records... %1 of %2 (Esc stops)").arg(deleted).arg(total));
    }
}

void TTableCommands::EmptyWindowTable() {
    TTable& table = m_window.Table();
    table.Close();
    table.SetExclusive(true);
    try {
        table.Open();
    } catch (const std::exception&) {
        // Someone else may hold the table. It goes back to shared mode and on view, and nothing
        // has been deleted.
        ErrorBox(QStringLiteral("Table cannot be openned exclusively!"));
        table.SetExclusive(false);
        table.Open();
        m_window.ShowDataSet(&table);
        return;
    }
    RunThenRestore([&] { table.EmptyTable(); },
                   [&] {
                       table.Close();
                       table.SetExclusive(false);
                       table.Open();
                       m_window.ShowDataSet(&table);
                   });
    // Reached only when both emptying and reopening succeeded, since RunThenRestore rethrows. The
    // pack command takes exclusive use again by itself.
    if (AskYesNo(QStringLiteral("Pack the table?"))) PacktableMnuClick();
}

void TTableCommands::RenameUtilClick() {
    QString proposed;
    // Proposes the last file's base name with a Paradox extension: "orders.dbf" gives "orders.db".
    if (!m_window.LastFileName().isEmpty()) proposed = QFileInfo(m_window.LastFileName()).completeBaseName() + ".db";
    const QString path = ChooseTable(m_window.CurrentFolder(), proposed);
    if (path.isEmpty()) return;
    const QString newPath = ChooseNewName(QFileInfo(path).absolutePath(), path);
    if (newPath.isEmpty()) return;
    // A table other than the window's is renamed through a local TTable, and the window's state
    // stays untouched.
    if (!SameFile(path, m_window.FullPath())) {
        TTable other;
        other.SetDatabaseName(WithSeparator(QFileInfo(path).absolutePath()).toLocal8Bit().toStdString());
        other.SetTableName(QFileInfo(path).fileName().toLocal8Bit().toStdString());
        RenameTo(other, newPath);
        return;
    }
    if (!m_window.ResolvePendingEdit()) return;
    TTable& table = m_window.Table();
    RenameTo(table, newPath);
    // Read back after the rename, so the window's paths follow the table's real new place. If
    // RenameTo throws, they keep the old path.
    const QString renamed = QString::fromLocal8Bit(table.TablePath());
    m_window.SetFullPath(QFileInfo(renamed).absoluteFilePath());
    m_window.SetLastFileName(renamed);
    m_window.ShowDataSet(&table);
}

void TTableCommands::RenameTo(TTable& table, const QString& newPath) {
    const bool wasOpen = table.Active();
    table.Close();
    RunThenRestore(
        [&] {
            const QFileInfo target(newPath);
            table.RenameTable(target.absoluteFilePath().toLocal8Bit().toStdString());
            // The table is found where it went (another folder too) under its new name.
            const std::string renamed = table.TableName();
            // These two setters follow a successful rename only. After a failed one they have not
            // run, so the reopen below does not look in the target folder.
            table.SetDatabaseName(WithSeparator(target.absolutePath()).toLocal8Bit().toStdString());
            table.SetTableName(QFileInfo(QString::fromLocal8Bit(renamed)).fileName().toLocal8Bit().toStdString());
        },
        [&] {
            if (wasOpen) table.Open();
        });
}

}  // namespace korvex
