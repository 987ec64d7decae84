// TTable: a dataset over one table file (or an in-memory table) named by DatabaseName (a
// folder or an alias of the session) and TableName. Its format is chosen by TableType, else
// by the name's extension, else by trying each format of TableFormats() in turn (Paradox
// first, then dBASE). The table owns its driver while open; the table-level operations
// (create, delete, rename, empty, pack, index changes) go through the format and driver.
#pragma once

#include <string>
#include <vector>

#include "engine/DataSet.h"
#include "engine/TableFormat.h"

namespace korvex {

class TSession;

class TTable : public TDataSet {
public:
    TTable();
    ~TTable() override;

    // Where the table is. Each setter requires: closed.
    const std::string& DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const std::string& name);
    const std::string& TableName() const { return m_tableName; }
    void SetTableName(const std::string& name);
    // "" (by name), "PARADOX", "DBASE", …
    const std::string& TableType() const { return m_tableType; }
    void SetTableType(const std::string& type);
    const std::string& SessionName() const { return m_sessionName; }
    void SetSessionName(const std::string& name);
    bool Exclusive() const { return m_exclusive; }
    void SetExclusive(bool exclusive);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    // dBASE: single index files (.ndx) opened and kept with the table besides the one of the
    // table's name (relative to its folder, ".ndx" added when missing). Requires: closed.
    const std::vector<std::string>& IndexFiles() const { return m_indexFiles; }
    void SetIndexFiles(const std::vector<std::string>& files);

    // The order. Setting either clears the other; on an open table the current record stays.
    const std::string& IndexName() const { return m_indexName; }
    void SetIndexName(const std::string& name);
    // Field names separated by ";"; the index with exactly these fields gives the order.
    const std::string& IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const std::string& fields);

    // The table's file path (folder of DatabaseName + TableName, with the extension found)
    // and its format. Throw EDBEngineError when the table cannot be found.
    std::string TablePath() const;
    const TTableFormat& Format() const;

    // Creates the table from FieldDefs and IndexDefs. Requires: closed.
    void CreateTable();
    TCreateTableOptions& CreateOptions() { return m_createOptions; }
    // Requires: closed.
    void DeleteTable();
    // Renames the table and its companions; TableName follows. Requires: closed.
    void RenameTable(const std::string& newTableName);
    // These work on an open table (EmptyTable, Pack need it exclusive) or open the table
    // exclusively for the moment.
    void EmptyTable();
    void Pack();
    void AddIndex(const std::string& name, const std::string& fields, TIndexOptions options,
                  const std::string& expression = {});
    void DeleteIndex(const std::string& name);
    // The autoincrement counter of formats that keep one (TTableDriver::LastAutoInc), on the
    // open table or one opened exclusively for the moment; `field` by name.
    int64_t LastAutoInc();
    void SetLastAutoInc(int64_t value);
    void SwitchAutoInc(const std::string& field, bool on);

    // The validity file a rebuild with other fields cannot take over, or "" (TTableDriver::
    // ValidityBeyondRequired), of the open table or one opened exclusively for the moment.
    std::string ValidityBeyondRequired();
    // Fills this table, just created, still empty and open exclusively, with the records of
    // the open `source` by their bytes where the driver can (TTableDriver::FillByBlocks);
    // false, nothing written, where it cannot.
    bool FillByBlocks(TTable& source, bool ordered, const std::function<void(int64_t records)>& progress);

    // Facts of the open table. Requires: open.
    TCursorProps CursorProps() const;
    std::vector<TRintDesc> RintDescs() const;

    bool CanModify() const override;

protected:
    std::unique_ptr<TTableDriver> OpenDriver() override;
    void DriverClosed() override;
    std::vector<TFieldDef> ReadFieldDefsClosed() override;
    std::vector<TIndexDef> ReadIndexDefsClosed() override;

private:
    void CheckInactive(const char* what) const;
    // Throws when the session may not change the table's folder (another program's network
    // control); creating, deleting and renaming check what opening checks.
    void CheckNetControl(const std::string& path) const;
    TSession& UsedSession() const;
    TOpenOptions OpenOptions(bool exclusive, bool readOnly) const;
    std::unique_ptr<TTableDriver> OpenBriefly(bool exclusive) const;
    std::string OrderFor(const TTableDriver& driver) const;
    // Runs `work` on the open driver, or on one opened exclusively for the moment.
    void WithDriver(const std::function<void(TTableDriver&)>& work);

    std::string m_databaseName;
    std::string m_tableName;
    std::string m_tableType;
    std::string m_sessionName = "Default";
    bool m_exclusive = false;
    bool m_readOnly = false;
    std::string m_indexName;
    std::string m_indexFieldNames;
    std::vector<std::string> m_indexFiles;
    TCreateTableOptions m_createOptions;
    std::string m_attachedSession;  // the session counted as used while open
};

}  // namespace korvex
