// TQuery: a dataset over the result of one SQL statement run against the tables of a folder
// or an alias (DatabaseName, through the session's aliases). Open runs a statement that
// returns rows; ExecSQL runs any other. With RequestLive a single-table SELECT gives a live
// result whose edits reach the table. The query owns its SQL connection while open.
#pragma once

#include <cstdint>
#include <string>

#include "engine/DataSet.h"
#include "engine/sql/SqlResultDriver.h"

namespace korvex {

class TSqlTableResolver;

class TQuery : public TDataSet {
public:
    TQuery();
    ~TQuery() override;

    // One statement. Setting it closes an open result.
    const std::string& SQL() const { return m_sql; }
    void SetSQL(const std::string& sql);
    // A folder or an alias; "" for the current folder. Requires: closed.
    const std::string& DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const std::string& name);
    const std::string& SessionName() const { return m_sessionName; }
    void SetSessionName(const std::string& name);
    bool RequestLive() const { return m_requestLive; }
    void SetRequestLive(bool live);
    // Called with the number of rows read while the result opens; false aborts the open.
    TSqlProgress OnFetchProgress;

    // Runs a statement that returns no rows (data changes, data definition); closes an
    // open result first. Throws EDBEngineError with the statement.
    void ExecSQL();
    // Records changed by the last ExecSQL.
    int64_t RowsAffected() const { return m_rowsAffected; }
    // Whether the open result is live.
    bool CanModify() const override;

protected:
    std::unique_ptr<TTableDriver> OpenDriver() override;

private:
    TSqlTableResolver Resolver() const;
    void CheckInactive(const char* what) const;

    std::string m_sql;
    std::string m_databaseName;
    std::string m_sessionName = "Default";
    bool m_requestLive = false;
    int64_t m_rowsAffected = 0;
};

}  // namespace korvex
