// TSqlConnection: an in-memory SQLite connection over the tables of one folder or alias.
// Tables appear as virtual tables over the engine on first mention; statements in the
// engine's local SQL are rewritten for SQLite first, and data-definition statements are
// performed by the engine itself. Owns the SQLite handle and the catalog of open tables;
// statements it prepares must go before it does. Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/sql/SqlCatalog.h"
#include "engine/sql/SqlStatement.h"

struct sqlite3;

namespace korvex {

struct TSqliteDbDeleter {
    void operator()(sqlite3* db) const;
};

class TSqlConnection {
public:
    explicit TSqlConnection(TSqlTableResolver resolver);
    ~TSqlConnection();

    // One statement, ready to step. Throws EDBEngineError (with the statement) for syntax
    // errors, unknown tables and fields, and more than one statement.
    TSqlStatement Prepare(const std::string& sql);
    // Runs one statement to its end: data definition through the engine, anything else
    // through SQLite. Answers the number of records changed (0 for data definition).
    int64_t Execute(const std::string& sql);

    // Lets go of the table at `path` (its virtual tables and driver), so that data definition
    // can open it exclusively, replace or delete it.
    void ReleaseTable(const std::string& path);
    // Opens tables for writing from now on (INSERT, UPDATE, DELETE and live results).
    void SetWriteMode() { m_catalog->SetWriteMode(); }
    TSqlCatalog& Catalog() { return *m_catalog; }
    sqlite3* Handle() const { return m_db.get(); }

private:
    void AttachTable(const std::string& name, const std::string& sql);
    void Exec(const std::string& sql);

    std::unique_ptr<TSqlCatalog> m_catalog;  // before m_db: virtual tables go first
    std::unique_ptr<sqlite3, TSqliteDbDeleter> m_db;
};

// Whether a statement begins with INSERT, UPDATE, DELETE or REPLACE.
bool IsDataChange(const std::string& sql);
// Whether a statement begins with CREATE, DROP or ALTER.
bool IsDataDefinition(const std::string& sql);

}  // namespace korvex
