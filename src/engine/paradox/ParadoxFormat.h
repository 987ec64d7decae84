// The Paradox table format as the engine sees it: opening a .db through TParadoxTable, and
// creating, deleting and renaming a table together with all its companion files (.mb, .px,
// .Xnn/.Ynn, .val). The functions it holds own nothing between calls.
#pragma once

#include "engine/TableFormat.h"

namespace korvex {

TTableFormat ParadoxTableFormat();

// The table at `newPath` (a restructure's work table) takes the place of the table at `path`
// with all its companions, in one file swap (engine/TableSwap.h).
void ReplacePxTable(const std::string& path, const std::string& newPath);

}  // namespace korvex
