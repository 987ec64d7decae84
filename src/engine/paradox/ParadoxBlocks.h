// TPxBlocks: the chain of data blocks of an open Paradox table. It learns the chain lazily
// (block headers only, as far as a position asks), reads blocks through a small cache, and
// inserts, overwrites and removes records in place, splitting and unlinking blocks and
// keeping the header's counters right. It refers to the driver's file and header; the driver
// owns both. Layout and write order: docs/formats/paradox.md, "Data blocks".
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxHeader.h"

namespace korvex {

struct TPxBlockRef {
    uint16_t Number = 0;
    int Count = 0;          // records in the block
    int64_t FirstPos = 0;   // position of its first record in the chain
};

struct TPxSlot {
    size_t Block = 0;  // index into Map()
    int Slot = 0;
};

class TPxBlocks {
public:
    TPxBlocks(TPxFile& file, TPxHeader& header);

    // Forgets the chain and the cache (the file changed under us).
    void Reset();
    // Records in the chain when it is fully known, else the header's count.
    int64_t Count();
    // Requires: 0 <= pos. Throws EDBEngineError when the chain holds fewer records.
    TPxSlot Locate(int64_t pos);
    const std::vector<TPxBlockRef>& WalkAll();
    const uint8_t* Record(TPxSlot at);

    void Overwrite(TPxSlot at, const uint8_t* record);
    // Inserts before `at` (at.Slot may equal the block's count); returns where it landed.
    TPxSlot Insert(TPxSlot at, const uint8_t* record);
    TPxSlot Append(const uint8_t* record);
    void Remove(TPxSlot at);
    // Writes the header's first part (counters); bumps the change counter.
    void WriteHeader();

private:
    const std::vector<uint8_t>& Block(uint16_t number);
    void Store(uint16_t number, const std::vector<uint8_t>& block, size_t from, size_t to);
    bool WalkOne();
    uint16_t NewBlock();
    TPxSlot Split(TPxSlot at);
    void Unlink(size_t index, std::vector<uint8_t>& b);
    void SetLinks(uint16_t number, int next, int prev);
    void Renumber(size_t from);
    uint64_t Offset(uint16_t number) const;

    TPxFile& m_file;
    TPxHeader& m_header;
    std::vector<TPxBlockRef> m_map;
    std::vector<bool> m_seen;
    bool m_complete = false;
    uint16_t m_nextToWalk = 0;
    std::vector<uint16_t> m_spare;  // unlinked blocks to use again
    struct TCached {
        uint16_t Number;
        std::vector<uint8_t> Data;
    };
    std::list<TCached> m_cache;     // most recent first
};

}  // namespace korvex
