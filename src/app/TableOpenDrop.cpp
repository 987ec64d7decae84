// TOpenHandler: dropped files and the private sessions of the network recovery.
#include <map>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

#include "app/AppFiles.h"
#include "app/TableOpen.h"
#include "app/SqlPage.h"
#include "app/TableWindow.h"
#include "app/VisualProps.h"
#include "engine/EngineError.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "foundation/FileUtil.h"
#include "foundation/ui/CommandGuard.h"
#include "foundation/ui/MessageBoxes.h"
#include "grid/TableText.h"

namespace korvex {

namespace {

// Set on the sessions that RetryWithNetFileDir creates.
constexpr uint32_t kPrivateSessionTag = 0x7DFE77E3;

// Owns the private sessions, keyed by folder with its separator. The map is shared by the handlers
// of all windows, so tables from one folder reuse one session; it has no lock and belongs to the
// UI thread.
std::map<QString, std::unique_ptr<TSession>>& PrivateSessions() {
    static std::map<QString, std::unique_ptr<TSession>> sessions;
    return sessions;
}

// Gives "" both for an alias without a PATH entry and for one whose parameters cannot be read.
QString AliasPath(const std::string& alias) {
    try {
        const auto params = Session().GetAliasParams(alias);
        const auto it = params.find("PATH");
        return it == params.end() ? QString() : QString::fromStdString(it->second);
    } catch (const std::exception&) {
        return QString();
    }
}

}  // namespace

void TOpenHandler::DropFiles(const QStringList& files) {
    for (const QString& path : files) {
        if (!QFileInfo(path).isFile()) continue;
        // Errors are handled per file, so one bad file does not keep the rest from opening.
        // Folders and missing files are skipped silently.
        try {
            DropFile(path);
        } catch (const EAbort&) {
            // The user cancelled this file; the next follows.
        } catch (...) {
            ErrorBox("Error occured while openning file\n" + path + "\n\n" + CurrentErrorText());
        }
    }
}

// Chooses the action by extension, ignoring case; other extensions do nothing.
void TOpenHandler::DropFile(const QString& path) {
    const QFileInfo info(path);
    const QString ext = info.suffix().toLower();
    if (ext == "db" || ext == "dbf") {
        TDataSet* shown = m_window.ShownDataSet();
        // A table already on view is not replaced. Of two tables dropped on an empty window, the
        // first opens here and the second in a new window.
        if (shown && shown->Active()) {
            m_window.NewTableWindow()->OpenTableFile(info.absoluteFilePath());
        } else {
            m_window.SetCurrentFolder(info.absolutePath());
            m_window.OpenTableFile(info.absoluteFilePath());
        }
    } else if (ext == "vis") {
        m_window.VisualProps().ApplyVisualProps(ReadFileText(path));
    } else if (ext == "sql") {
        m_window.ShowSqlPage();
        m_window.SqlPage().LoadScript(path);
    } else if (ext == "stx") {
        m_window.ShowStructurePage();
        m_window.StructureEditor()->setPlainText(ReadFileText(path));
    } else if (ext == "csv") {
        if (AskYesNo("Import file " + info.fileName() + " into active table?"))
            throw Exception("CSV import is not available in this version.");
    }
}

// Replaces path separators and dots, so "C:/data/" becomes "C:_data_".
QString TOpenHandler::PrivateSessionName(const QString& dir) {
    QString name = dir;
    for (QChar& c : name)
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char('.')) c = QLatin1Char('_');
    return name;
}

// Opens the table through a session whose net file directory is the table's own folder. False
// tells the caller to rethrow its first error. The table must already have its database and table
// names.
bool TOpenHandler::RetryWithNetFileDir(const QString& folder, TTable& table, const EDBEngineError& error) {
    QString dir = WithSeparator(folder);
    if (!QFileInfo(dir).isDir()) {
        // Without a usable folder, the path of the alias in the table's DatabaseName is tried.
        dir = WithSeparator(AliasPath(table.DatabaseName()));
        if (dir.isEmpty() || !QFileInfo(dir).isDir()) return false;
    }
    // Without a net-control file in the folder, a session bound to it is not attempted.
    if (!FindFileNoCase(dir.toStdString(), "PDOXUSRS.NET")) return false;
    bool opened = false;
    for (const TDBError& e : error.ErrorList()) {
        // Errors of other kinds are no reason to change sessions, and once the table is open the
        // remaining entries are passed over.
        if (e.Category() != kErrCatNetwork || opened) continue;
        auto& sessions = PrivateSessions();
        auto it = sessions.find(dir);
        if (it == sessions.end()) {
            try {
                auto session = std::make_unique<TSession>();
                session->SetTag(kPrivateSessionTag);
                // The folder and name are set before the session is activated. It enters the map
                // only after that, so one that fails to start is destroyed and not kept.
                session->SetNetFileDir(dir.toStdString());
                session->SetSessionName(PrivateSessionName(dir).toStdString());
                session->SetActive(true);
                it = sessions.emplace(dir, std::move(session)).first;
            } catch (const std::exception&) {
                return false;
            }
        }
        try {
            table.SetSessionName(it->second->SessionName());
            table.Open();
            opened = true;
        } catch (const std::exception&) {
            // The table returns to the default session first; then the private one is dropped if
            // no other dataset uses it.
            table.SetSessionName(kDefaultSessionName);
            FreeIdleSessions();
            return false;
        }
    }
    return opened;
}

// Drops sessions that no dataset uses. `erase` returns the next iterator, so the loop steps on by
// itself only past sessions it keeps.
void TOpenHandler::FreeIdleSessions() {
    auto& sessions = PrivateSessions();
    for (auto it = sessions.begin(); it != sessions.end();)
        it = it->second->DataSetCount() == 0 ? sessions.erase(it) : std::next(it);
}

int TOpenHandler::PrivateSessionCount() { return static_cast<int>(PrivateSessions().size()); }

}  // namespace korvex
