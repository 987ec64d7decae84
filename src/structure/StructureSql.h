// The structure editor's rows as SQL data definition: one CREATE TABLE for the fields and the
// primary key, then one CREATE INDEX per secondary index, in the local SQL of the table
// engine (CHAR (n), MONEY, AUTOINC, BLOB (n,k), ...). The statements are separated by ";"
// and a line end; SplitSqlScript takes such a text apart again for running.
#pragma once

#include <string>
#include <vector>

#include "engine/FieldTypes.h"

namespace korvex {

class TStructerTables;

// The SQL type of a field kind with its size ("CHAR (20)"); throws Exception "This type of
// field (%s) is not supported!" naming the kind for one that has none.
std::string SqlColumnType(TFieldType type, int size);
// "  NAME TYPE" of the current "Structure" row.
std::string FieldSqlColumn(TStructerTables& tables);
// The CREATE INDEX statement of the current "Indexes" row on `tableName`.
std::string IndexSqlStatement(TStructerTables& tables, const std::string& tableName);
// The statements of all rows (the current rows are kept; index rows with neither name nor
// fields are dropped first).
std::string BuildCreateSql(TStructerTables& tables, const std::string& tableName);
// The statements of a script: split at ";" outside quotes, each trimmed; empty ones left out.
std::vector<std::string> SplitSqlScript(const std::string& script);

}  // namespace korvex
