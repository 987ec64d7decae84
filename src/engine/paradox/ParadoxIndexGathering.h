// TParadoxTable::TIndexGathering: the .px leaves and the secondary index entries of a table
// file being written anew, gathered block by block so that nothing reads the new file back.
// Their files are written beside the table and join the file swap that puts the new table
// file in place (docs/formats/file-swap.md), so the indexes never describe the other file.
// Entries that would take more than kGatherBytes are not gathered: the secondary indexes are
// then built from the new blocks once they are in place. Owned by the rewrite that uses it;
// it refers to the table it was made for.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/paradox/ParadoxPrimaryIndex.h"
#include "engine/paradox/ParadoxTable.h"
#include "foundation/ScratchBuffer.h"

namespace korvex {

class TFileSwap;

class TParadoxTable::TIndexGathering {
public:
    // `records`: how many the new table file holds at most.
    TIndexGathering(TParadoxTable& table, int64_t records);
    // Told of every block written: its number, its records and how many.
    void Add(uint16_t number, const uint8_t* records, size_t count);
    // Writes the new index files and adds them to `swap` (which puts the table file last).
    void AddTo(TFileSwap& swap);
    // Once the swap is done: goes on with the new index files, or builds them from the blocks.
    void Adopt();

private:
    static constexpr size_t kGatherBytes = size_t{512} << 20;
    TParadoxTable& m_table;
    bool m_gather = false;
    std::vector<TPxIndexEntry> m_leaves;
    std::vector<TScratchBuffer> m_runs;  // room for the entries of every record, each index
    std::vector<size_t> m_used;
    int64_t m_recNo = 0;
};

}  // namespace korvex
