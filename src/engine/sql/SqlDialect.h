// The engine's local SQL spelled the way SQLite reads it. RewriteLocalSql turns the standard
// forms SUBSTRING(x FROM n FOR m), TRIM(LEADING c FROM x), EXTRACT(YEAR FROM x) and
// CAST(x AS DATE) into SQLite calls, and table names written as orders.db or :ALIAS:orders into
// quoted names. ConvertDateLiterals turns date and time literals compared with date and time
// fields into the ISO text those fields carry in SQL (see SqlDateText.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/FieldTypes.h"

namespace korvex {

std::string RewriteLocalSql(std::string_view sql);

// `columnType` answers ftDate, ftTime or ftDateTime for a column of that kind (the name as
// written, unquoted, without its table prefix) and anything else otherwise.
using TColumnTypeLookup = std::function<TFieldType(const std::string& column)>;
std::string ConvertDateLiterals(std::string_view sql, const TColumnTypeLookup& columnType);

}  // namespace korvex
