// TTableCommands: the table window's commands on its table as a whole: "&Pack table",
// "&Empty !" and "&Rename..." under "&Utilities". Each takes the table exclusively for its
// work and gives the window its table back as it found it (open or closed, shared or
// exclusive), also when the work fails or the user stops it. Owned by the window; UI thread.
#pragma once

#include <functional>

#include <QString>

namespace korvex {

class TDataSet;
class TTable;
class TTableWindow;

class TTableCommands {
public:
    explicit TTableCommands(TTableWindow& window);

    void PacktableMnuClick();
    void EmptyMnuClick();
    void RenameUtilClick();
    // Enables the items exactly when they can act.
    void UpdateMenu();

    // The dialogs of "&Rename..." (replaced by tests): the table to rename, chosen in
    // `folder` with `proposed` offered, and its new path; "" when cancelled.
    std::function<QString(const QString& folder, const QString& proposed)> ChooseTable;
    std::function<QString(const QString& folder, const QString& proposed)> ChooseNewName;

private:
    // Packs the window's table, open exclusively, with the engine's progress and abort.
    void PackWithProgress(TTable& table);
    void DeleteAllRecords(TDataSet& dataSet);
    void EmptyWindowTable();
    // Renames the table `table` names to `newPath` and reopens it if it was open.
    static void RenameTo(TTable& table, const QString& newPath);

    TTableWindow& m_window;
};

// Packs an open table: reclaims the space of deleted records and rebuilds its indexes.
// Requires (else EDBEngineError): open, exclusively, a Paradox or dBASE table.
void PackTable(TTable& table);

}  // namespace korvex
