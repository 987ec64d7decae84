// The index files that belong to a Paradox table file, and the table-file extension of a
// table type. DeleteIndexFiles clears a table's index files before its indexes are built
// again from a definition.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

// ".px" (primary index), or ".x"/".y" followed by exactly two characters (secondary index),
// ignoring letter case. Nothing else counts: "T.xlsx" beside "T.db" is not an index file.
bool IsIndexFileExtension(std::string_view extension);

// Deletes the index files of `tableFileName` in `folder`: the files whose name without
// extension equals the table's (ignoring letter case) and whose extension is an index
// extension. Nothing for an empty name. Throws Exception naming the file when one cannot be
// deleted (a stale index left beside a rebuilt table would not match it).
void DeleteIndexFiles(const std::string& folder, const std::string& tableFileName);

// The extension a table file of the given type has: ".db" for "PARADOX", ".dbf" for
// "DBASE", else the table name's own extension, ".db" when that is empty or only ".".
std::string TableFileExtension(std::string_view tableType, std::string_view tableName);

// Replaces the path's extension by TableFileExtension when they differ (ignoring case).
void SetTableFileExtension(std::string& path, std::string_view tableType,
                           std::string_view tableName);

}  // namespace korvex
