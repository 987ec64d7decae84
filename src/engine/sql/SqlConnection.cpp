#include "engine/sql/SqlConnection.h"

#include <sqlite3.h>

#include "engine/sql/SqlDdl.h"
#include "engine/sql/SqlDialect.h"
#include "engine/sql/SqlFunctions.h"
#include "engine/sql/SqlTokenizer.h"
#include "engine/sql/SqlVirtualTable.h"

namespace korvex {

namespace {

constexpr const char* kModuleName = "korvex_table";
constexpr std::string_view kNoSuchTable = "no such table: ";

const TSqlToken* FirstWord(const TSqlTokens& tokens) {
    const size_t i = NextSignificant(tokens, 0);
    return i == std::string::npos ? nullptr : &tokens[i];
}

bool BeginsWith(const std::string& sql, std::initializer_list<const char*> words) {
    const TSqlTokens tokens = TokenizeSql(sql);
    const TSqlToken* first = FirstWord(tokens);
    for (const char* w : words)
        if (first && first->IsWord(w)) return true;
    return false;
}

// Whether only blanks, comments and semicolons follow the first statement.
bool OnlyEndFollows(const char* tail) {
    for (const TSqlToken& t : TokenizeSql(tail ? tail : ""))
        if (t.Significant() && !t.IsSymbol(";")) return false;
    return true;
}

}  // namespace

bool IsDataChange(const std::string& sql) { return BeginsWith(sql, {"INSERT", "UPDATE", "DELETE", "REPLACE"}); }
bool IsDataDefinition(const std::string& sql) { return BeginsWith(sql, {"CREATE", "DROP", "ALTER"}); }

void TSqliteDbDeleter::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

TSqlConnection::TSqlConnection(TSqlTableResolver resolver)
    : m_catalog(std::make_unique<TSqlCatalog>(std::move(resolver))) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    m_db.reset(raw);
    if (rc != SQLITE_OK) throw EDBEngineError(kErrSqlStatement, "Cannot start the SQL engine");
    // A misspelt "FIELD" must be an unknown field, not a string.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_create_module_v2(raw, kModuleName, &EngineTableModule(), m_catalog.get(), nullptr);
    RegisterSqlFunctions(raw);
    Exec("PRAGMA case_sensitive_like = ON");
}

TSqlConnection::~TSqlConnection() = default;

void TSqlConnection::Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string message = err ? err : "SQL error";
        sqlite3_free(err);
        if (auto engine = m_catalog->TakeError()) throw *engine;
        throw EDBEngineError(kErrSqlStatement, message);
    }
}

void TSqlConnection::AttachTable(const std::string& name, const std::string& sql) {
    try {
        if (!m_catalog->Attach(name))
            throw EDBEngineError(kErrFileNotFound,
                                 "Table not found: " + name + " (in " + m_catalog->Resolver().Folder() + ")");
        Exec("CREATE VIRTUAL TABLE " + QuoteName(name) + " USING " + kModuleName);
    } catch (const EDBEngineError& e) {
        throw WithStatement(e, sql);
    }
}

TSqlStatement TSqlConnection::Prepare(const std::string& sql) {
    std::string text = RewriteLocalSql(sql);
    std::string lastMissing;
    bool datesDone = false;
    for (;;) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_db.get(), text.c_str(), static_cast<int>(text.size()), &raw, &tail);
        TSqliteStmtPtr stmt(raw);
        if (rc == SQLITE_OK) {
            if (!stmt) throw EDBEngineError(kErrSqlStatement, "The statement is empty");
            if (!OnlyEndFollows(tail))
                throw EDBEngineError(kErrSqlStatement, "Only one statement can be run at a time\n\n" + sql);
            if (!datesDone) {
                datesDone = true;
                std::string dated = ConvertDateLiterals(text, [this](const std::string& c) { return m_catalog->ColumnType(c); });
                if (dated != text) {
                    text = std::move(dated);
                    continue;
                }
            }
            return TSqlStatement(std::move(stmt), m_db.get(), m_catalog.get(), sql);
        }
        const std::string message = sqlite3_errmsg(m_db.get());
        if (message.rfind(kNoSuchTable, 0) != 0 || message.substr(kNoSuchTable.size()) == lastMissing)
            throw SqlError(m_db.get(), m_catalog.get(), sql);
        lastMissing = message.substr(kNoSuchTable.size());
        AttachTable(lastMissing, sql);
    }
}

void TSqlConnection::ReleaseTable(const std::string& path) {
    for (const auto& name : m_catalog->NamesOf(path)) Exec("DROP TABLE " + QuoteName(name));
    m_catalog->Forget(path);
}

int64_t TSqlConnection::Execute(const std::string& sql) {
    if (IsDataDefinition(sql)) {
        PerformDdl(sql, *this);
        return 0;
    }
    if (IsDataChange(sql)) SetWriteMode();
    TSqlStatement stmt = Prepare(sql);
    while (stmt.Step()) {
    }
    return sqlite3_changes64(m_db.get());
}

}  // namespace korvex
