// TSqlStatement: one prepared SQLite statement, finalized when the object goes. Stepping
// errors become EDBEngineError carrying SQLite's message, or the engine error a virtual table
// raised, followed by the statement text.
#pragma once

#include <memory>
#include <string>

#include "engine/EngineError.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvex {

class TSqlCatalog;

// A statement SQLite or our parser refused.
constexpr uint16_t kErrSqlStatement = 0x2710;

struct TSqliteStmtDeleter {
    void operator()(sqlite3_stmt* stmt) const;
};
using TSqliteStmtPtr = std::unique_ptr<sqlite3_stmt, TSqliteStmtDeleter>;

// The same errors with the statement added to the first message.
EDBEngineError WithStatement(const EDBEngineError& e, const std::string& sql);
// The error for a failing SQLite call: the virtual table's engine error when there is one.
EDBEngineError SqlError(sqlite3* db, TSqlCatalog* catalog, const std::string& sql);

class TSqlStatement {
public:
    TSqlStatement(TSqliteStmtPtr stmt, sqlite3* db, TSqlCatalog* catalog, std::string sql)
        : m_stmt(std::move(stmt)), m_db(db), m_catalog(catalog), m_sql(std::move(sql)) {}

    // True while a row is ready; false at the end.
    bool Step();
    sqlite3_stmt* Handle() const { return m_stmt.get(); }
    const std::string& Sql() const { return m_sql; }  // as run, after rewriting
    int ColumnCount() const;

private:
    TSqliteStmtPtr m_stmt;
    sqlite3* m_db;
    TSqlCatalog* m_catalog;
    std::string m_sql;
};

}  // namespace korvex
