// TPxPendingRecords: the records inserted into a keyed table opened exclusively that have not
// gone into its data blocks yet, in key order. It owns copies of their bytes (one buffer, in
// the order they came) and keeps their keys in sorted chunks with the chunks' sizes in a
// Fenwick tree, so that adding a record and finding its rank cost O(log n). The table driver
// owns it and settles it into the table (docs/formats/paradox.md, "Deferred inserts").
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/paradox/ParadoxKeyOrder.h"

namespace korvex {

class TPxPendingRecords {
public:
    // Records of `recordSize` bytes whose first `keyBytes` bytes are the key, in `order`.
    TPxPendingRecords(size_t recordSize, size_t keyBytes, TPxKeyOrder order);

    // The number of waiting records whose key is below the key (the first `keyBytes` bytes
    // at `key`); `found` tells whether one with an equal key waits.
    int64_t Rank(const uint8_t* key, bool& found) const;
    // Adds a copy of the record; returns its rank, or -1 (nothing added) when a record with
    // an equal key waits already.
    int64_t Add(const uint8_t* record);

    size_t Count() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // The memory the waiting records take, about.
    size_t Bytes() const { return m_records.capacity() + m_count * EntryBytes() * 3 / 2; }
    void Clear();

    // The waiting records in key order, as numbers for Record().
    std::vector<uint32_t> InOrder() const;
    const uint8_t* Record(uint32_t number) const { return m_records.data() + number * m_recordSize; }

private:
    size_t EntryBytes() const { return m_keyBytes + sizeof(uint32_t); }
    int Compare(const uint8_t* a, const uint8_t* b) const;
    // The chunk a key belongs in: the last whose first key is not above it (0 when none).
    size_t ChunkOf(const uint8_t* key) const;
    size_t SlotIn(const std::vector<uint8_t>& chunk, const uint8_t* key, bool& found) const;
    int64_t Before(size_t chunk) const;  // entries in the chunks before it
    void Grow(size_t chunk, int by);
    void Split(size_t chunk);
    void RebuildCounts();

    size_t m_recordSize;
    size_t m_keyBytes;
    TPxKeyOrder m_order;
    bool m_bytewise;
    std::vector<uint8_t> m_records;               // the records, in the order they came
    std::vector<std::vector<uint8_t>> m_chunks;   // entries (key, record number), sorted
    std::vector<uint8_t> m_firsts;                // each chunk's first key, one after the other
    std::vector<int64_t> m_counts;                // Fenwick tree of the chunks' entry counts
    size_t m_count = 0;
};

}  // namespace korvex
