// The dBASE table format as the engine's registry sees it: opens .dbf tables as TDBaseTable
// and creates, deletes and renames them with their memo and index companions (found without
// regard to case). New tables are dBASE III, IV or 7, the lowest level that holds the fields.
#pragma once

#include "engine/TableFormat.h"

namespace korvex {

TTableFormat DBaseTableFormat();

// The table at `newPath` (a restructure's work table) takes the place of the table at `path`
// with its memo and index files, in one file swap (engine/TableSwap.h).
void ReplaceDBaseTable(const std::string& path, const std::string& newPath);

}  // namespace korvex
