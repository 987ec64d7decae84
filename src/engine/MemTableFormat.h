// The in-memory table format: tables kept by the process under a path-like name, so that
// the table layer (TTable, create, rename, delete) can be exercised without files. Listed
// last in TableFormats(); its tables vanish when the process ends.
#pragma once

#include "engine/TableFormat.h"

namespace korvex {

// TableType "MEMORY", extension ".mem".
const TTableFormat& MemTableFormat();

}  // namespace korvex
