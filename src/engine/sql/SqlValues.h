// Field values on their way into and out of SQLite. Inside SQL a value keeps its meaning:
// numbers are numbers (BCD as REAL), logicals are 0 and 1, text is UTF-8 converted from the
// table's code page, dates and times are ISO text (SqlDateText.h), blobs are blobs. Going back,
// a SQL value is converted to the kind its field holds, or the write fails naming the field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/FieldTypes.h"
#include "engine/Value.h"

struct sqlite3_context;
struct sqlite3_value;
struct sqlite3_stmt;

namespace korvex {

// A SQL value a field cannot hold (text that is no date, a number for a blob, ...).
constexpr uint16_t kErrSqlValueMismatch = 0x2507;

// One SQL value, borrowed from SQLite for the time of a call.
struct TSqlCell {
    int Type = 5;  // SQLITE_INTEGER 1, SQLITE_FLOAT 2, SQLITE_TEXT 3, SQLITE_BLOB 4, SQLITE_NULL 5
    int64_t Int = 0;
    double Float = 0;
    std::string_view Bytes;
};

TSqlCell CellOf(sqlite3_value* value);
TSqlCell CellOf(sqlite3_stmt* stmt, int column);

void SetSqlResult(sqlite3_context* ctx, const TValue& value, int codePage);
// The value `cell` gives field `def` of a table in `codePage`; throws EDBEngineError.
TValue ValueFromCell(const TSqlCell& cell, const TFieldDef& def, int codePage);

// The kind of value a field of `type` holds.
TValueKind SqlValueKindFor(TFieldType type);

}  // namespace korvex
