// The data-definition statements of the engine's local SQL, parsed by the engine itself:
// CREATE TABLE (with CHAR(n), MONEY, AUTOINC, BLOB(n,k), BYTES(n), PRIMARY KEY (...)),
// CREATE [UNIQUE] [ASC|DESC] INDEX, DROP TABLE, DROP INDEX table.index (table.PRIMARY for the
// primary index) and ALTER TABLE ADD / DROP. Names stay as written (UTF-8, unquoted).
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "engine/FieldTypes.h"

namespace korvex {

struct TSqlCreateTable {
    std::string Table;
    std::vector<TFieldDef> Fields;  // names in UTF-8
    std::vector<std::string> Key;   // primary key fields in order
};

struct TSqlCreateIndex {
    std::string Table;
    TIndexDef Index;  // Fields joined by ";"
};

struct TSqlDropTable {
    std::string Table;
};

struct TSqlDropIndex {
    std::string Table;
    std::string Index;  // "" for the primary index
};

struct TSqlAlterTable {
    std::string Table;
    std::vector<TFieldDef> Add;
    std::vector<std::string> Drop;
};

using TSqlDdlStatement = std::variant<TSqlCreateTable, TSqlCreateIndex, TSqlDropTable, TSqlDropIndex, TSqlAlterTable>;

// Throws EDBEngineError (kErrSqlStatement) naming what was expected and the statement.
TSqlDdlStatement ParseDdl(const std::string& sql);

}  // namespace korvex
