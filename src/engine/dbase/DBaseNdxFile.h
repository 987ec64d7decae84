// Reading a dBASE III single index (.ndx): its key expression, key kind and options, and its
// entries in B-tree order. The engine does not write .ndx files. Layout: docs/formats/dbase.md
// "Single indexes (.ndx)".
#pragma once

#include <string>
#include <vector>

#include "engine/dbase/DBaseMdxFile.h"

namespace korvex {

struct TNdxFile {
    std::string Expression;
    char KeyType = 'C';  // 'C', or 'N' for numeric and date keys (8-byte doubles)
    int KeyLength = 0;
    bool Unique = false;
    std::vector<TMdxEntry> Entries;  // in tree order
};

// Throws EDBEngineError (kErrCorruptIndex) naming the file when it is damaged.
TNdxFile ReadNdxFile(const std::string& path);

}  // namespace korvex
