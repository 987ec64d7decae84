#include "engine/sql/SqlStatement.h"

#include <sqlite3.h>

#include "engine/sql/SqlCatalog.h"

namespace korvex {

void TSqliteStmtDeleter::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

EDBEngineError WithStatement(const EDBEngineError& e, const std::string& sql) {
    std::vector<TDBError> errors = e.ErrorList();
    if (!errors.empty()) errors.front().Message += "\n\n" + sql;
    return EDBEngineError(std::move(errors));
}

EDBEngineError SqlError(sqlite3* db, TSqlCatalog* catalog, const std::string& sql) {
    if (catalog)
        if (auto engine = catalog->TakeError()) return WithStatement(*engine, sql);
    return EDBEngineError(kErrSqlStatement, std::string(sqlite3_errmsg(db)) + "\n\n" + sql);
}

bool TSqlStatement::Step() {
    const int rc = sqlite3_step(m_stmt.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqlError(m_db, m_catalog, m_sql);
}

int TSqlStatement::ColumnCount() const { return sqlite3_column_count(m_stmt.get()); }

}  // namespace korvex
