// Functions and collations every SQL connection of the engine gets: UPPER and LOWER that know
// letters beyond ASCII, the NOCASE collation likewise, and kx_date, kx_time, kx_timestamp and
// kx_boolean, which the local SQL's CAST(x AS DATE) and friends are rewritten to.
#pragma once

struct sqlite3;

namespace korvex {

void RegisterSqlFunctions(sqlite3* db);

}  // namespace korvex
