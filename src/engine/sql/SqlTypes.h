// Column types as the engine's local SQL writes them: CHAR(n), SMALLINT, INTEGER, FLOAT(n,d),
// NUMERIC(n,d), MONEY, BOOLEAN, DATE, TIME, TIMESTAMP, BLOB(n,k), BYTES(n), AUTOINC. The same
// texts declare the columns of the virtual tables, so a result column's declared type gives
// back the field it came from.
#pragma once

#include <optional>
#include <string>

#include "engine/FieldTypes.h"
#include "engine/sql/SqlTokenizer.h"

namespace korvex {

// The declared type of a field; "" for kinds SQL has no type for.
std::string SqlTypeText(const TFieldDef& def);

// Reads a type at `pos` (a word and an optional "(n[,m])") into DataType, Size and Precision
// of `def`, and moves `pos` past it. False when no known type stands there.
bool ParseSqlType(const TSqlTokens& tokens, size_t& pos, TFieldDef& def);
// The same over a declared type text such as "CHAR(20)".
std::optional<TFieldDef> FieldDefFromSqlType(const std::string& declType);

}  // namespace korvex
