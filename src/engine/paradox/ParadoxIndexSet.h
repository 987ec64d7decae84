// TPxIndexSet: the secondary indexes of one open Paradox table. It gives the order of the
// records under an index (from the index file when it is current, else sorted here), refuses
// before a post the values a unique index holds already, changes the maintained index files
// entry by entry after each post (rebuilding the others), and adds and removes indexes. Entry
// changes wait in a write cache like the table's: an exclusive table
// writes them on Flush, a shared one after every post; an exclusive table also gathers the
// entries of inserts in a pending run per index, merged in order before anything reads the X
// blocks (bounded by kPendingBytes). It owns the X and Y files it has opened
// for writing; the table driver owns it and hands it the table's block chain.
// Layout: docs/formats/paradox.md, "Secondary indexes".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/FieldTypes.h"
#include "engine/paradox/ParadoxBlocks.h"
#include "engine/paradox/ParadoxHeader.h"
#include "engine/paradox/ParadoxSecondaryIndex.h"

namespace korvex {

class TFileSwap;

class TPxIndexSet {
public:
    // Reads the header of every X file beside the table; a damaged one is left out and noted.
    // `cacheBlocks`: the write cache of each X file opened for writing.
    TPxIndexSet(const std::string& dbPath, const TPxHeader& table, bool exclusive, size_t cacheBlocks);

    const std::vector<TPxSecondaryIndex>& Indexes() const { return m_indexes; }
    std::vector<TIndexDef> Defs() const;
    // nullptr when the table has no index of that name (any letter case).
    const TPxSecondaryIndex* Find(const std::string& name) const;
    // Why the indexes cannot be kept up to date by our writes; "" when they can.
    std::string CannotMaintain() const;

    // The chain positions of the records in the index's order.
    std::vector<int64_t> Order(const TPxSecondaryIndex& index, TPxBlocks& blocks);
    // Writes every index file anew from the table's records.
    void RebuildAll(TPxBlocks& blocks);
    // The same from entries gathered elsewhere: runs[i] holds the entries of index i
    // (PxSecondaryEntryTo) of every record of the table, in any order. With `into` given, the
    // files join that swap (of a table file written anew) instead of replacing the old ones.
    void RebuildAll(const std::vector<std::span<const uint8_t>>& runs, TFileSwap* into = nullptr);
    // After one post: `before` the record's bytes before it (nullptr for an insert), `after`
    // its bytes now, in data block `block` (nullptr for a delete). Changes the entries in
    // memory; true when some index must be written anew from the records instead (RebuildAll).
    bool Changed(const uint8_t* before, const uint8_t* after, uint16_t block);
    // The record of a table key (the key fields' bytes) in the table's blocks; nullptr when
    // there is none.
    using TRecordByKey = std::function<const uint8_t*(const uint8_t* key)>;
    // Before a post changes anything: throws a key violation naming the index when the record's
    // new bytes `after` hold the values of another record in a unique index. `before`: its
    // bytes before an update (nullptr for an insert), at chain position `skip` (-1: none).
    // `stale`: the index files wait to be written anew, so the records themselves are compared.
    // An entry of the X file counts only when `byKey` finds its record with those values.
    void CheckUnique(const uint8_t* before, const uint8_t* after, int64_t skip, TPxBlocks& blocks, bool stale,
                     const TRecordByKey& byKey);
    // Writes the entry changes waiting in memory: each X file, then its Y file. False when an
    // index must be written anew from the records instead (RebuildAll).
    bool Flush(bool durable);
    // The entries of inserts an exclusive open keeps per index before they go into the X
    // blocks, sorted, in one pass (at most this many bytes, then merged).
    static constexpr size_t kPendingBytes = size_t{4} << 20;
    // Creates the files of a new index over the table's fields and builds it.
    void Add(const TIndexDef& def, const std::vector<TFieldDef>& fields, TPxBlocks& blocks);
    // Removes the index's files.
    void Remove(const std::string& name);

    TPxIndexSet(const TPxIndexSet&) = delete;
    TPxIndexSet& operator=(const TPxIndexSet&) = delete;
    ~TPxIndexSet();

private:
    struct TLive;  // an X file open for writing with its chain
    std::vector<std::string> Entries(const TPxSecondaryIndex& index, TPxBlocks& blocks);
    void Rebuild(const TPxSecondaryIndex& index, TPxBlocks& blocks);
    TLive& Live(size_t which);
    bool ChangeEntries(size_t which, const std::string* remove, const std::string* add);
    static size_t EntryBlock(TLive& live, const TPxEntryOrder& order, const std::string& entry, size_t hint);
    static TPxSlot EntrySlot(TLive& live, const TPxEntryOrder& order, const std::string& entry, bool& found, size_t hint);
    static void SyncLeaf(TLive& live, const TPxEntryOrder& order, TPxSlot at);
    static bool RemoveEntry(TLive& live, const TPxEntryOrder& order, const std::string& entry);
    static bool AddEntry(TLive& live, const TPxEntryOrder& order, const std::string& entry, size_t* hint);
    bool TakenInFile(size_t which, const TPxEntryOrder& order, const std::string& entry, const std::string* own,
                     const TRecordByKey& byKey);
    bool TakenByRecord(const TPxSecondaryIndex& index, const TPxEntryOrder& order, const std::string& entry,
                       int64_t skip, TPxBlocks& blocks) const;
    void MergePending(size_t which);
    static std::string FirstKey(TLive& live, size_t block, const TPxEntryOrder& order);
    static void FlushLive(TLive& live, bool durable);
    std::vector<int64_t> OrderFromFile(const TPxSecondaryIndex& index, TPxBlocks& blocks);

    std::string m_path;
    const TPxHeader& m_table;
    bool m_exclusive;
    size_t m_cacheBlocks;
    std::vector<TPxSecondaryIndex> m_indexes;
    std::string m_damaged;  // the first X file that could not be read
    std::vector<std::unique_ptr<TLive>> m_live;  // by index; empty until first written
    bool m_rewrite = false;  // a pending entry was found there already: written anew
};

}  // namespace korvex
