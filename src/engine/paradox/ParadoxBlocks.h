// TPxBlocks: the chain of data blocks of an open Paradox table. It learns the chain lazily
// (block headers only, as far as a position asks), keeps blocks in a small write-back cache,
// and inserts, overwrites and removes records there, splitting and unlinking blocks and
// keeping the header's counters right. Flush writes changed blocks and the header in an order
// that leaves the file consistent at every step. The positions of the blocks' first records
// are brought up to date only when asked for, so a change in the middle of a long chain costs
// no pass over it. It refers to the driver's file and header; the driver owns both.
// Layout and write order: docs/formats/paradox.md, "Write order".
#pragma once

#include <algorithm>
#include <cstdint>
#include <list>
#include <vector>

#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxHeader.h"

namespace korvex {

struct TPxBlockRef {
    uint16_t Number = 0;
    int Count = 0;          // records in the block
    int64_t FirstPos = 0;   // position of its first record in the chain (see Map())
};

// Asks the processor to load these bytes (a block about to be searched and, mostly, changed)
// all at once, ready to be written, rather than one cache line after the other as a binary
// search and then a memmove reach them.
inline void PrefetchPxBytes(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; i += 64) __builtin_prefetch(p + i, 1);
}

// The first of `count` records of `size` bytes from `first` for which `before(record)` is
// false, the block prefetched first: a binary search over one block's records.
template <typename Before>
int PxBlockLowerBound(const uint8_t* first, int count, size_t size, Before before) {
    PrefetchPxBytes(first, static_cast<size_t>(count) * size);
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (before(first + static_cast<size_t>(mid) * size)) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

struct TPxSlot {
    size_t Block = 0;  // index into Map()
    int Slot = 0;
};

class TPxBlocks {
public:
    // `cacheBlocks`: how many blocks the cache holds before it writes and drops some.
    TPxBlocks(TPxFile& file, TPxHeader& header, size_t cacheBlocks = kDefaultCacheBlocks);
    static constexpr size_t kDefaultCacheBlocks = 32;

    // Forgets the chain and the cache, unwritten changes too (the file changed under us or
    // was replaced); the header as it stands counts as written.
    void Reset();
    // Records in the chain when it is fully known, else the header's count.
    int64_t Count();
    // Requires: 0 <= pos. Throws EDBEngineError when the chain holds fewer records.
    TPxSlot Locate(int64_t pos);
    // The whole chain, every FirstPos right.
    const std::vector<TPxBlockRef>& WalkAll();
    // The whole chain without bringing FirstPos up to date (numbers and counts are right):
    // for writers that find their block by key.
    const std::vector<TPxBlockRef>& Map();
    const uint8_t* Record(TPxSlot at);

    void Overwrite(TPxSlot at, const uint8_t* record);
    // Inserts before `at` (at.Slot may equal the block's count); returns where it landed.
    TPxSlot Insert(TPxSlot at, const uint8_t* record);
    TPxSlot Append(const uint8_t* record);
    void Remove(TPxSlot at);
    // Marks the header changed (autoincrement and the like) so the next Flush writes it.
    void TouchHeader() { m_headerDirty = true; }

    // Whether changes wait in the cache.
    bool Dirty() const { return m_headerDirty || m_dirtyBlocks > 0; }
    // The header's first bytes (pxh::kCommonSize) as this object last read or wrote them: when
    // the file still holds them, nobody else wrote the table since, even after a failed Flush.
    const std::vector<uint8_t>& WrittenHeader() const { return m_written; }
    // Writes every changed block, then the header (see the write order); `durable` also
    // syncs the data before the header and the header after it.
    void Flush(bool durable);

private:
    struct TCached {
        uint16_t Number;
        std::vector<uint8_t> Data;
        bool Dirty = false;
        bool Fresh = false;  // new or reused: nothing on disk links to it yet
    };

    TCached& Cached(uint16_t number);
    const uint8_t* Bytes(uint16_t number);
    const std::vector<uint8_t>& Block(uint16_t number) { return Cached(number).Data; }
    // The block's bytes to change in place; written at the next Flush.
    std::vector<uint8_t>& Edit(uint16_t number);
    void MakeRoom(std::vector<uint8_t>* reuse = nullptr);
    void Trim();
    void WriteBlocks(bool fresh);
    void WriteHeaderBytes(const uint8_t* common);
    bool IsFresh(uint16_t number) const;
    bool WalkOne();
    void ReadHeads();
    uint16_t NewBlock();
    TPxSlot Split(TPxSlot at);
    void Unlink(size_t index);
    void SetLinks(uint16_t number, int next, int prev);
    void Renumber(size_t from) { m_stale = std::min(m_stale, from); }
    void Settle();
    std::list<TCached>::iterator Find(uint16_t number);
    void Remember(uint16_t number);
    void Forget(std::list<TCached>::iterator it);
    uint64_t Offset(uint16_t number) const;

    TPxFile& m_file;
    TPxHeader& m_header;
    std::vector<TPxBlockRef> m_map;
    size_t m_stale = SIZE_MAX;      // m_map[m_stale..] may hold stale FirstPos values
    int64_t m_records = 0;          // records in m_map
    size_t m_cacheBlocks;
    std::vector<uint8_t> m_heads;   // while a whole chain is walked: every block's head
    size_t m_lastBlock = 0;  // the map entry read last: where Locate looks first
    std::vector<bool> m_seen;
    bool m_complete = false;
    uint16_t m_nextToWalk = 0;
    std::vector<uint16_t> m_spare;  // unlinked blocks to use again
    std::list<TCached> m_cache;
    uint64_t m_tick = 0;
    // m_cache by block number (m_cache.end(): not cached); grows with the numbers asked for.
    std::vector<std::list<TCached>::iterator> m_where;
    std::vector<uint8_t*> m_data;   // by block number: the cached bytes (nullptr: not cached)
    std::vector<uint64_t> m_used;   // by block number: when last asked for (m_tick)
    size_t m_dirtyBlocks = 0;
    bool m_headerDirty = false;
    bool m_unsynced = false;        // written since the last durable flush
    std::vector<uint8_t> m_written; // the header's counters as last written
};

// Writes the blocks of a new file one after the other behind its header, gathered in pieces of
// up to 1 MB that are written as one (table files and X files written anew). Each block comes
// zero-filled; Done() gives it its head: the links to its neighbours and the offset of its
// last record. A block's bytes stay valid until the next Records().
class TPxBlockWriter {
public:
    TPxBlockWriter(TPxFile& file, uint64_t headerSize, size_t blockSize, size_t recordSize);
    // The record area of the next block.
    uint8_t* Records();
    // The block holds `count` records; `last`: no block follows (the rest is written then).
    void Done(size_t count, bool last);
    // Blocks begun so far; the number of the last one.
    size_t Blocks() const { return m_blocks; }

private:
    TPxFile& m_file;
    uint64_t m_headerSize;
    size_t m_blockSize;
    size_t m_recordSize;
    std::vector<uint8_t> m_piece;
    size_t m_filled = 0;  // bytes of m_piece done
    size_t m_blocks = 0;
};

}  // namespace korvex
