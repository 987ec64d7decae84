#include "engine/sql/Query.h"

#include "engine/EngineError.h"
#include "engine/Session.h"
#include "engine/TableFormat.h"
#include "engine/sql/SqlConnection.h"

namespace korvex {

TQuery::TQuery() = default;

TQuery::~TQuery() { CloseQuietly(); }

void TQuery::CheckInactive(const char* what) const {
    if (Active()) throw EDBEngineError(kErrTableOpen, std::string("Cannot change ") + what + " of an open query");
}

void TQuery::SetSQL(const std::string& sql) {
    if (Active()) Close();
    m_sql = sql;
}

void TQuery::SetDatabaseName(const std::string& name) {
    CheckInactive("DatabaseName");
    m_databaseName = name;
}

void TQuery::SetSessionName(const std::string& name) {
    CheckInactive("SessionName");
    m_sessionName = name;
}

void TQuery::SetRequestLive(bool live) {
    CheckInactive("RequestLive");
    m_requestLive = live;
}

TSqlTableResolver TQuery::Resolver() const {
    TSession* session = FindSession(m_sessionName);
    if (!session) throw EDBEngineError(kErrFileNotFound, "Unknown session: " + m_sessionName);
    auto aliases = [](const std::string& alias) -> std::optional<std::string> {
        if (!Session().IsAlias(alias)) return std::nullopt;
        return Session().DatabasePath(alias);
    };
    TSqlTableResolver resolver(m_databaseName, TableFormats(), aliases);
    resolver.OpenOptions.Passwords = session->Passwords();
    resolver.OpenOptions.NetFileDir = session->NetFileDir();
    return resolver;
}

std::unique_ptr<TTableDriver> TQuery::OpenDriver() {
    auto connection = std::make_unique<TSqlConnection>(Resolver());
    return std::make_unique<TSqlResultDriver>(std::move(connection), m_sql, m_requestLive, OnFetchProgress);
}

void TQuery::ExecSQL() {
    if (Active()) Close();
    TSqlConnection connection(Resolver());
    m_rowsAffected = connection.Execute(m_sql);
}

bool TQuery::CanModify() const { return TDataSet::CanModify(); }

}  // namespace korvex
