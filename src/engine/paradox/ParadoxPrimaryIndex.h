// The primary index (.px) of a keyed Paradox table: one entry per data block holding the key
// of the block's first record, the block number and its record count, with upper levels over
// those when one index block cannot hold them all. WritePxPrimaryIndex writes a whole index
// (create, empty, pack, repair); TPxIndexTree keeps an open table's index in memory, changes
// it entry by entry and writes back only the index blocks that changed. The Y file of a
// secondary index is the same over its X file, with a file type and key order of its own.
// TPxIndexTree owns its open .px file. Layout: docs/formats/paradox.md, "Primary index".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/paradox/ParadoxBlocks.h"
#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxHeader.h"

namespace korvex {

class TFileSwap;

struct TPxIndexEntry {
    std::string Key;   // the key fields' bytes as stored in the record
    uint16_t Block = 0;
    int Count = 0;
};

// Writes the whole index for `table` (its header gives key fields, level and block size) to
// a temporary file beside `path` and puts it in place with one rename; with `into` given, the
// file joins that swap instead (the caller runs it).
void WritePxPrimaryIndex(const std::string& path, const TPxHeader& table,
                         const std::vector<TPxIndexEntry>& entries, uint8_t fileType = kPxPrimaryIndex,
                         TFileSwap* into = nullptr);

// The order of keys in an index, each the index's key bytes long; empty: bytewise.
using TPxKeyLess = std::function<bool(const uint8_t* a, const uint8_t* b)>;

// Leaf entries are numbered like the data blocks in the chain (TPxBlocks' map): entry i
// describes the i-th block. Not thread-safe.
class TPxIndexTree {
public:
    TPxIndexTree(std::string path, const TPxHeader& table, uint8_t fileType = kPxPrimaryIndex, TPxKeyLess less = {});

    // Reads the .px; false when it is missing, damaged or does not describe this chain.
    bool Load(const std::vector<TPxBlockRef>& chain, bool readOnly = false);
    // Writes a whole new index of these leaf entries and keeps it open.
    void Rebuild(const std::vector<TPxIndexEntry>& leaves);

    size_t Leaves() const { return m_leaves; }
    // The last leaf whose key is <= key; 0 when none is. Requires: Leaves() > 0.
    size_t FindLeaf(const std::string& key) const;
    // The records under the leaves before this one: the chain position of its first record.
    int64_t RecordsBefore(size_t leaf) const;
    void Set(size_t leaf, const std::string& firstKey, int count);
    // The same when the block's first key stays.
    void SetCount(size_t leaf, int count);
    void Insert(size_t leaf, const TPxIndexEntry& entry);
    void Remove(size_t leaf);
    // Writes the changed index blocks, then the header; `durable` syncs after.
    void Flush(bool durable);

private:
    struct TNode {
        uint16_t Number = 0;
        std::vector<TPxIndexEntry> Entries;  // upper levels: Block is the child node
        uint16_t Next = 0, Prev = 0;         // as on disk
        bool Dirty = false;
        // The entries' keys one after the other, for searching; made anew when keys or
        // entries change (KeysStale), not when counts do.
        mutable std::string Keys = {};
        mutable bool KeysStale = true;
        // Sums[i]: the records under the entries before entry i, kept once a node is asked
        // twice without a change (lookups) and dropped when a count changes (posts).
        mutable std::vector<int64_t> Sums = {};
        mutable int AskedSinceChange = 0;
    };

    bool ReadTree();
    bool ReadNode(uint16_t number, size_t level, int& budget);
    std::pair<size_t, size_t> Find(size_t level, size_t index) const;
    void SetLeaf(size_t leaf, const std::string* firstKey, int count);
    int64_t CountBefore(size_t level, size_t node, size_t at) const;
    static void CountsChanged(const TNode& node) {
        node.Sums.clear();
        node.AskedSinceChange = 0;
    }
    const std::vector<size_t>& Starts(size_t level) const;
    TPxIndexEntry ParentEntry(size_t level, size_t node) const;
    void Changed(size_t level, size_t node, bool appended);
    void Split(size_t level, size_t node, bool appended);
    void Drop(size_t level, size_t node);
    uint16_t NewNode();
    void WriteNode(const TNode& node);

    const char* NodeKeys(const TNode& node) const;
    // Whether `key` (a whole key, or its first fields when bytewise) comes before the stored one.
    bool KeyLess(const std::string& key, const char* stored) const;

    std::string m_path;
    TPxHeader m_table;
    uint8_t m_fileType;
    TPxKeyLess m_less;
    TPxFile m_file;
    TPxHeader m_header;
    std::vector<std::vector<TNode>> m_levels;  // [0]: the leaves; back(): the root
    std::vector<uint16_t> m_spare;
    // Per level, the number of the first entry of each node; made anew after entries or
    // nodes come or go (m_startsStale).
    mutable std::vector<std::vector<size_t>> m_starts;
    mutable bool m_startsStale = true;
    size_t m_leaves = 0;
    int m_keyBytes = 0;
    int m_perBlock = 0;
    int m_fileBlocks = 0;
    bool m_dirty = false;
};

}  // namespace korvex
