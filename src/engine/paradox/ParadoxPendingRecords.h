// TPxPendingRecords: the records inserted into a keyed table opened exclusively that have not
// gone into its data blocks yet, in key order. It owns copies of their bytes (in pieces of a
// few megabytes, in the order they came) and keeps their keys in a small three-level tree:
// groups of sorted chunks of (key prefix, record number), the groups' sizes in a Fenwick tree,
// so that adding a record and finding its rank cost O(log n) and touch few cache lines. The
// table driver owns it and settles it into the table (docs/formats/paradox.md, "Deferred
// inserts").
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/paradox/ParadoxKeyOrder.h"
#include "foundation/ScratchBuffer.h"

namespace korvex {

class TPxPendingRecords {
public:
    // Records of `recordSize` bytes whose first `keyBytes` bytes are the key, in `order`.
    TPxPendingRecords(size_t recordSize, size_t keyBytes, TPxKeyOrder order);
    ~TPxPendingRecords();
    TPxPendingRecords(const TPxPendingRecords&) = delete;
    TPxPendingRecords& operator=(const TPxPendingRecords&) = delete;

    // The number of waiting records whose key is below the record's key (its first
    // `keyBytes` bytes); `found` tells whether one with an equal key waits.
    int64_t Rank(const uint8_t* record, bool& found) const;
    // Adds a copy of the record; returns its rank, or -1 (nothing added) when a record with
    // an equal key waits already.
    int64_t Add(const uint8_t* record);

    size_t Count() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // The memory the waiting records take, about.
    size_t Bytes() const;
    void Clear();

    // The waiting records in key order, as numbers for Record().
    std::vector<uint32_t> InOrder() const;
    const uint8_t* Record(uint32_t number) const;

private:
    struct TChunk;
    struct TGroup;
    struct TWhere {
        size_t Group = 0, Chunk = 0, Slot = 0;
        int64_t Rank = 0;
        bool Found = false;
    };
    // The first bytes of a key as a number whose order agrees with the keys' (0 when the
    // order is not the bytes').
    uint64_t Prefix(const uint8_t* key) const;
    // A key against a record's, the prefixes first.
    int Compare(uint64_t prefix, const uint8_t* key, uint64_t otherPrefix, const uint32_t& other) const;
    TWhere Find(const uint8_t* key) const;
    void SplitChunk(TGroup& group, size_t chunk);
    void SplitGroup(size_t group);
    void RebuildCounts();
    int64_t GroupsBefore(size_t group) const;

    size_t m_recordSize;
    size_t m_keyBytes;
    TPxKeyOrder m_order;
    bool m_bytewise;
    bool m_prefixDecides;  // byte order and keys of at most 8 bytes
    size_t m_perSlab;                   // records per piece of m_slabs
    std::vector<TScratchBuffer> m_slabs;  // the records, in the order they came
    std::vector<std::unique_ptr<TGroup>> m_groups;
    std::vector<uint64_t> m_groupFirsts;  // each group's first prefix
    std::vector<int64_t> m_groupCounts;   // Fenwick tree of the groups' entry counts
    size_t m_count = 0;
};

}  // namespace korvex
