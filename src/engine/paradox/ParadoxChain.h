// Walking the chain of data blocks of a Paradox table-like file (.db, .Xnn/.XGn) from its
// header's first block to its last, reading each block whole. Used where a whole file is read
// once (the integrity check, loading a secondary index); the table driver's lazy access is
// TPxBlocks. Nothing is owned; problems are handed to the caller as text.
// Layout: docs/formats/paradox.md, "Data blocks".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxHeader.h"

namespace korvex {

using TPxProblemSink = std::function<void(const std::string& problem)>;
// One block of the chain: its number, its record count and its first record.
using TPxBlockVisitor = std::function<void(uint16_t number, int count, const uint8_t* records)>;

// Visits the blocks in chain order and returns the records found. Reports links that leave
// the file, loops, back links that do not match, impossible record counts (the block's
// records are then skipped) and a header whose last block is not where the chain ends.
int64_t WalkPxChain(const TPxFile& file, const TPxHeader& header, const TPxBlockVisitor& visit,
                    const TPxProblemSink& problem);

// Requires: 1 <= number <= header.FileBlocks().
std::vector<uint8_t> ReadPxBlock(const TPxFile& file, const TPxHeader& header, uint16_t number);

// Records in a block by its last-record offset; -1 when the offset is impossible.
int PxBlockCount(const TPxHeader& header, const uint8_t* block);

}  // namespace korvex
