// TOpenHandler: how a table gets into a table window: the open dialog, command-line
// arguments, dropped files, opening by path or alias, closing and reopening, and the retry
// through a private session bound to a folder whose net-control file conflicts. Also what
// the window shows after a dataset becomes the shown one (title, menus, status message).
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

namespace korvex {

class EDBEngineError;
class TDataSet;
class TTable;
class TTableWindow;

class TOpenHandler {
public:
    explicit TOpenHandler(TTableWindow& window);

    // "&Open table": the dialog, then OpenChosenFile.
    void Open1Click();
    // Steps after the dialog: the already-open warning, the new-window question, the open.
    void OpenChosenFile(const QString& path);
    void OpenTableFile(const QString& path);
    void OpenAliasTable(const QString& alias, const QString& table);
    void ShowDataSet(TDataSet* dataSet);
    void CloseMnuClick();
    void ReOpenMnuClick();
    void BrowseBtnClick();
    // The folder dialog of "&Browse for folder": true when a folder was chosen (it is the
    // current directory and the window's folder then).
    bool BrowseForFolder();
    // The Structure page's text from an open dataset; "???" names a query result.
    void WriteStructureText(TDataSet& dataSet);
    void DropFiles(const QStringList& files);
    // The message panel's text for the current cell.
    void ShowCurrentCell();

    // The network recovery: true when the table is open afterwards.
    static bool RetryWithNetFileDir(const QString& folder, TTable& table, const EDBEngineError& error);
    static void FreeIdleSessions();
    static int PrivateSessionCount();
    static QString PrivateSessionName(const QString& dir);

    // Chooses the file of "&Open table" (replaced by tests); "" when cancelled.
    std::function<QString(const QString& folder, const QString& proposed)> ChooseFile;

    QString LastClosedPath() const { return m_lastClosedPath; }

private:
    void DropFile(const QString& path);
    void AfterOpen();
    void AfterClose();
    void ApplyVisFile(const QString& visPath, bool forTable);

    TTableWindow& m_window;
    QString m_lastClosedPath;
    QString m_alias;
    QString m_aliasTable;
};

}  // namespace korvex
