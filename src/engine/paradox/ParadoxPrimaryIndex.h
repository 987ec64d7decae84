// The primary index (.px) of a keyed Paradox table: one entry per data block holding the key
// of the block's first record, the block number and its record count, with upper levels over
// those when one index block cannot hold them all. The table driver rebuilds it after every
// post from its block map. Layout: docs/formats/paradox.md, "Primary index".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/paradox/ParadoxHeader.h"

namespace korvex {

struct TPxIndexEntry {
    std::string Key;   // the key fields' bytes as stored in the record
    uint16_t Block = 0;
    int Count = 0;
};

// Writes the whole index for `table` (its header gives key fields, level and block size) to
// a temporary file beside `path` and puts it in place with one rename.
void WritePxPrimaryIndex(const std::string& path, const TPxHeader& table,
                         const std::vector<TPxIndexEntry>& entries);

}  // namespace korvex
