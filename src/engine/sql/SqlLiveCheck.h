// Whether a SELECT can give a live (editable) result, judged on its tokens: one table, and no
// DISTINCT, grouping, aggregates, set operations or joins at the top level. The result's
// columns are checked after preparing (each must be a field of that table).
#pragma once

#include <string>

namespace korvex {

bool CanBeLive(const std::string& sql);
// The statement with the table's rowid as its first column.
std::string WithRowid(const std::string& sql);

}  // namespace korvex
