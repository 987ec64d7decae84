// TSqlCatalog: the tables one SQL connection has opened, by file, and the names its virtual
// tables were created under. The virtual-table module reaches it as its client data. Owns the
// open tables; the connection owns the catalog and outlives every virtual table.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/EngineError.h"
#include "engine/sql/SqlTable.h"
#include "engine/sql/SqlTableResolver.h"

namespace korvex {

class TSqlCatalog {
public:
    explicit TSqlCatalog(TSqlTableResolver resolver) : m_resolver(std::move(resolver)) {}

    const TSqlTableResolver& Resolver() const { return m_resolver; }

    // The open table for a name used in SQL, opening it on first use; nullptr when no such
    // table exists. Remembers the name for the virtual table about to be created under it.
    std::shared_ptr<TSqlTable> Attach(const std::string& name);
    // The table attached under a virtual table's name.
    std::shared_ptr<TSqlTable> Attached(const std::string& name) const;
    // Names under which virtual tables exist for the file at `path`.
    std::vector<std::string> NamesOf(const std::string& path) const;
    void Forget(const std::string& path);

    // Tables opened from now on are opened for writing, and those open already are reopened.
    // Requires: no open cursor.
    void SetWriteMode();
    bool WriteMode() const { return m_writeMode; }

    // The type of the column of that name (UTF-8, any case) in any attached table.
    TFieldType ColumnType(const std::string& column) const;

    // The engine error behind the last failing virtual-table call, kept so the statement can
    // report it with its own code.
    void KeepError(const EDBEngineError& e) { m_lastError = e; }
    std::optional<EDBEngineError> TakeError();

private:
    TSqlTableResolver m_resolver;
    std::map<std::string, std::shared_ptr<TSqlTable>> m_byPath;
    std::map<std::string, std::shared_ptr<TSqlTable>> m_byName;
    bool m_writeMode = false;
    std::optional<EDBEngineError> m_lastError;
};

}  // namespace korvex
