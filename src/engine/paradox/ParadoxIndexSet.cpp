#include "engine/paradox/ParadoxIndexSet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "engine/EngineError.h"
#include "engine/paradox/ParadoxChain.h"
#include "engine/paradox/ParadoxFieldCodec.h"
#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxPrimaryIndex.h"
#include "foundation/FileUtil.h"
#include "foundation/ScratchBuffer.h"

namespace korvex {

namespace {

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string HexByte(uint8_t b) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

// Entries of a pending run by their numbers in the run (the run may grow and move), hashed and
// compared by the values of their index fields alone; an entry's bytes find their like.
struct TRunValues {
    const std::vector<uint8_t>* Run = nullptr;
    size_t EntryBytes = 0;
    TPxKeyOrder Fields;
    size_t Lead = 0;
    using is_transparent = void;
    const uint8_t* Bytes(uint32_t i) const { return Run->data() + i * EntryBytes; }
    static const uint8_t* Bytes(const uint8_t* entry) { return entry; }
    template <class T>
    size_t operator()(const T& v) const {
        return static_cast<size_t>(Fields.Hash(Bytes(v), Lead));
    }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return Fields.Compare(Bytes(a), Bytes(b), Lead) == 0;
    }
};

std::vector<uint32_t> SortedRun(std::span<const uint8_t> run, size_t rs, const TPxEntryOrder& order);

// The entries of every record in chain order, one after the other.
std::vector<uint8_t> EntryRun(const TPxSecondaryIndex& ix, const TPxHeader& table, TPxBlocks& blocks) {
    const auto& map = blocks.WalkAll();
    const size_t rs = static_cast<size_t>(ix.Header.RecordSize());
    const size_t trs = static_cast<size_t>(table.RecordSize());
    std::vector<uint8_t> run(static_cast<size_t>(blocks.Count()) * rs);
    uint8_t* out = run.data();
    for (size_t b = 0; b < map.size(); ++b) {
        if (map[b].Count == 0) continue;
        const uint8_t* first = blocks.Record({b, 0});
        for (int slot = 0; slot < map[b].Count; ++slot, out += rs)
            PxSecondaryEntryTo(ix, table, first + static_cast<size_t>(slot) * trs, map[b].FirstPos + slot, map[b].Number, slot, out);
    }
    return run;
}

// Writes the index file anew from the entries of every record of the table, one per record in
// chain order. They are sorted as one run of bytes (no two are equal: each names its record).
// With `refuseEqual` a unique index takes no two entries of equal values: a key violation
// naming the records of the table at `table`, before anything is written.
void WriteFromRun(const TPxSecondaryIndex& ix, std::span<const uint8_t> run, bool refuseEqual = false,
                  const std::string& table = "", TFileSwap* into = nullptr) {
    const size_t rs = static_cast<size_t>(ix.Header.RecordSize());
    const TPxEntryOrder less(ix);
    const std::vector<uint32_t> sorted = run.empty() ? std::vector<uint32_t>() : SortedRun(run, rs, less);
    for (size_t i = 1; refuseEqual && ix.Unique() && i < sorted.size(); ++i)
        if (less.SameValues(run.data() + sorted[i - 1] * rs, run.data() + sorted[i] * rs))
            throw EDBEngineError(kErrKeyViolation,
                                 table + ": key violation: records " + std::to_string(std::min(sorted[i - 1], sorted[i]) + 1) +
                                     " and " + std::to_string(std::max(sorted[i - 1], sorted[i]) + 1) +
                                     " hold equal values in the unique index '" + ix.Name + "'");
    WritePxSecondaryIndex(ix, sorted.size(), [&](size_t i) {
        if (i + 16 < sorted.size()) __builtin_prefetch(run.data() + sorted[i + 16] * rs);  // read out of order: ask ahead
        return run.data() + sorted[i] * rs;
    }, into);
}

}  // namespace

// An X file open for writing: its header and chain, and the Y file over it as a tree, kept
// between posts. Their changes wait in memory until Flush (at once for a shared table).
struct TPxIndexSet::TLive {
    TPxFile File;
    TPxHeader Header;
    std::unique_ptr<TPxBlocks> Blocks;
    std::unique_ptr<TPxIndexTree> Tree;
    // Exclusive opens: the entries of inserted records, one X record each, not yet in the
    // blocks; merged in key order when the run is full or anything else needs the X file.
    std::vector<uint8_t> Pending;
    // Of a unique index: the entries in Pending (their numbers), by their values only, so
    // that an insert finds the values of another pending insert.
    std::unordered_set<uint32_t, TRunValues, TRunValues> PendingValues;
};

TPxIndexSet::~TPxIndexSet() = default;

TPxIndexSet::TPxIndexSet(const std::string& dbPath, const TPxHeader& table, bool exclusive, size_t cacheBlocks)
    : m_path(dbPath), m_table(table), m_exclusive(exclusive), m_cacheBlocks(cacheBlocks) {
    for (const auto& x : PxSecondaryIndexFiles(dbPath)) {
        try {
            m_indexes.push_back(ReadPxSecondaryIndex(x, table));
        } catch (const EDBEngineError& e) {
            // The records stay readable; only writing would leave the damaged index behind.
            if (m_damaged.empty()) m_damaged = e.what();
        }
    }
}

std::vector<TIndexDef> TPxIndexSet::Defs() const {
    std::vector<TIndexDef> defs;
    for (const auto& ix : m_indexes) defs.push_back(ix.Def(m_table));
    return defs;
}

const TPxSecondaryIndex* TPxIndexSet::Find(const std::string& name) const {
    for (const auto& ix : m_indexes)
        if (SameNoCase(ix.Name, name)) return &ix;
    return nullptr;
}

std::string TPxIndexSet::CannotMaintain() const {
    if (!m_damaged.empty())
        return "A secondary index of the table cannot be read (" + m_damaged +
               "); the table is open read-only so the index does not go stale.";
    for (const auto& ix : m_indexes) {
        if (!ix.IndexMarksKnown())
            return "The secondary index '" + ix.Name + "' is marked with options this version does not know (" +
                   HexByte(ix.Marks) + ", or directions that differ by field); the table is open read-only.";
        if (ix.FoldsCase() && ix.Collation && !ix.Upper)
            return "The secondary index '" + ix.Name + "' is case-insensitive over code page " +
                   std::to_string(m_table.CodePage()) + ", whose upper case this version does not know; "
                   "the table is open read-only.";
        if (!ix.OrderKnown())
            return "The secondary index '" + ix.Name + "' orders Alpha values by the sort order '" + ix.SortOrder +
                   "', which this version cannot keep; the table is open read-only.";
    }
    return "";
}

// The entries of every record in chain order.
std::vector<std::string> TPxIndexSet::Entries(const TPxSecondaryIndex& ix, TPxBlocks& blocks) {
    std::vector<std::string> entries;
    const auto& map = blocks.WalkAll();
    entries.reserve(static_cast<size_t>(blocks.Count()));
    for (size_t b = 0; b < map.size(); ++b)
        for (int slot = 0; slot < map[b].Count; ++slot)
            entries.push_back(PxSecondaryEntry(ix, m_table, blocks.Record({b, slot}), map[b].FirstPos + slot,
                                               map[b].Number, slot));
    return entries;
}

// The order the X file holds, when it names every record once with its current values;
// empty otherwise (a stale or damaged file).
std::vector<int64_t> TPxIndexSet::OrderFromFile(const TPxSecondaryIndex& ix, TPxBlocks& blocks) {
    const std::vector<std::string> expected = Entries(ix, blocks);
    std::unordered_map<std::string, int64_t> byIdentity;
    const size_t identity = static_cast<size_t>(ix.IdentityBytes());
    const size_t compared = ix.ByRecordNumber ? identity - 4 : identity;  // block and offset may move
    for (size_t i = 0; i < expected.size(); ++i) byIdentity.emplace(expected[i].substr(0, compared), static_cast<int64_t>(i));
    std::vector<int64_t> order;
    std::vector<bool> used(expected.size(), false);
    bool sound = true;
    try {
        TPxFile x(ix.XPath, TPxFile::TMode::ReadOnly);
        const TPxHeader h = ReadPxHeaderWithKey(x);
        const size_t rs = static_cast<size_t>(h.RecordSize());
        WalkPxChain(
            x, h,
            [&](uint16_t, int count, const uint8_t* records) {
                for (int i = 0; i < count && sound; ++i) {
                    const auto it = byIdentity.find(std::string(reinterpret_cast<const char*>(records + static_cast<size_t>(i) * rs), compared));
                    sound = it != byIdentity.end() && !used[static_cast<size_t>(it->second)];
                    if (!sound) return;
                    used[static_cast<size_t>(it->second)] = true;
                    order.push_back(it->second);
                }
            },
            [&](const std::string&) { sound = false; });
    } catch (const EDBEngineError&) {
        sound = false;
    }
    if (!sound || order.size() != expected.size()) order.clear();
    return order;
}

std::vector<int64_t> TPxIndexSet::Order(const TPxSecondaryIndex& ix, TPxBlocks& blocks) {
    const size_t which = static_cast<size_t>(&ix - m_indexes.data());
    if (which < m_live.size() && m_live[which]) {
        MergePending(which);
        FlushLive(*m_live[which], false);
    }
    std::vector<int64_t> order = OrderFromFile(ix, blocks);
    if (!order.empty() || blocks.Count() == 0) return order;
    const std::vector<std::string> entries = Entries(ix, blocks);
    order.resize(entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int64_t>(i);
    const TPxEntryOrder less(ix);
    std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
        return less(entries[static_cast<size_t>(a)], entries[static_cast<size_t>(b)]);
    });
    return order;
}

void TPxIndexSet::Rebuild(const TPxSecondaryIndex& ix, TPxBlocks& blocks) {
    const size_t which = static_cast<size_t>(&ix - m_indexes.data());
    if (which < m_live.size()) m_live[which].reset();  // the file is replaced
    WriteFromRun(ix, EntryRun(ix, m_table, blocks));
}

void TPxIndexSet::RebuildAll(TPxBlocks& blocks) {
    for (const auto& ix : m_indexes) Rebuild(ix, blocks);
    m_rewrite = false;
}

void TPxIndexSet::RebuildAll(const std::vector<std::span<const uint8_t>>& runs, TFileSwap* into) {
    for (size_t i = 0; i < m_indexes.size(); ++i) {
        if (i < m_live.size()) m_live[i].reset();  // the file is replaced
        WriteFromRun(m_indexes[i], runs.at(i), false, "", into);
    }
    m_rewrite = false;
}

TPxIndexSet::TLive& TPxIndexSet::Live(size_t which) {
    if (m_live.size() < m_indexes.size()) m_live.resize(m_indexes.size());
    auto& live = m_live[which];
    if (live && !m_exclusive) {
        uint8_t now[pxh::kCommonSize];
        live->File.ReadAt(0, now, sizeof now);
        if (std::memcmp(now, live->Header.Raw.data(), sizeof now) != 0) live.reset();  // another program wrote it since
    }
    if (live) return *live;
    TPxSecondaryIndex& ix = m_indexes[which];
    ix.YPath = PxSecondaryYPath(ix);  // written below when it is missing
    live = std::make_unique<TLive>();
    live->File = TPxFile(ix.XPath, TPxFile::TMode::ReadWrite);
    live->Header = ReadPxHeaderWithKey(live->File);
    live->Blocks = std::make_unique<TPxBlocks>(live->File, live->Header, m_cacheBlocks);
    const TPxEntryOrder order(ix);
    const TRunValues values{&live->Pending, static_cast<size_t>(live->Header.RecordSize()), order.Fields, order.Lead};
    live->PendingValues = std::unordered_set<uint32_t, TRunValues, TRunValues>(0, values, values);
    live->Tree = std::make_unique<TPxIndexTree>(
        PxSecondaryYPath(ix), live->Header, ix.Composite ? 7 : 4, [order](const uint8_t* a, const uint8_t* b) { return order(a, b); });
    const auto& map = live->Blocks->Map();
    if (!live->Tree->Load(map)) {
        std::vector<TPxIndexEntry> leaves;
        for (size_t b = 0; b < map.size(); ++b) leaves.push_back({FirstKey(*live, b, order), map[b].Number, map[b].Count});
        live->Tree->Rebuild(leaves);
    }
    return *live;
}

std::string TPxIndexSet::FirstKey(TLive& live, size_t block, const TPxEntryOrder& order) {
    return std::string(reinterpret_cast<const char*>(live.Blocks->Record({block, 0})), order.Identity);
}

// The X file's blocks first, then the Y file that names them.
void TPxIndexSet::FlushLive(TLive& live, bool durable) {
    live.Blocks->Flush(durable);
    live.Tree->Flush(durable);
}

bool TPxIndexSet::Flush(bool durable) {
    for (size_t i = 0; i < m_live.size() && !m_rewrite; ++i) {
        if (!m_live[i]) continue;
        MergePending(i);
        FlushLive(*m_live[i], durable);
    }
    return !m_rewrite;
}

// The X block an entry belongs in: the last one whose first entry is not after it. A merge
// in order passes the block of the entry before (`hint`) and steps on from there, asking the Y
// tree only when the entries lie further apart.
size_t TPxIndexSet::EntryBlock(TLive& live, const TPxEntryOrder& order, const std::string& entry, size_t hint) {
    TPxBlocks& x = *live.Blocks;
    const auto* key = reinterpret_cast<const uint8_t*>(entry.data());
    const size_t blocks = x.Map().size();
    if (hint < blocks && hint > 0 && order(key, x.Record({hint, 0}))) hint = SIZE_MAX;  // not in order after all
    for (int steps = 0; hint < blocks && steps < 8; ++steps) {
        if (hint + 1 == blocks || order(key, x.Record({hint + 1, 0}))) return hint;
        ++hint;
    }
    return live.Tree->FindLeaf(entry);  // the order reads the identity bytes only
}

// Where an entry belongs in its X block (a binary search); `found` tells whether the entry is
// there already.
TPxSlot TPxIndexSet::EntrySlot(TLive& live, const TPxEntryOrder& order, const std::string& entry, bool& found, size_t hint) {
    TPxBlocks& x = *live.Blocks;
    const size_t block = EntryBlock(live, order, entry, hint);
    const auto* key = reinterpret_cast<const uint8_t*>(entry.data());
    const size_t rs = static_cast<size_t>(live.Header.RecordSize());
    const uint8_t* first = x.Record({block, 0});
    const int count = x.Map()[block].Count;
    const int lo = PxBlockLowerBound(first, count, rs, [&](const uint8_t* r) { return order(r, key); });
    found = lo < count && std::memcmp(first + static_cast<size_t>(lo) * rs, key, order.Identity) == 0;
    return {block, lo};
}

// The Y tree's entry of an X block after its records changed.
void TPxIndexSet::SyncLeaf(TLive& live, const TPxEntryOrder& order, TPxSlot at) {
    const int count = live.Blocks->Map()[at.Block].Count;
    if (at.Slot > 0) live.Tree->SetCount(at.Block, count);  // the block's first entry stays
    else live.Tree->Set(at.Block, FirstKey(live, at.Block, order), count);
}

// False when the entry is not there.
bool TPxIndexSet::RemoveEntry(TLive& live, const TPxEntryOrder& order, const std::string& entry) {
    TPxBlocks& x = *live.Blocks;
    if (x.Map().empty()) return false;
    bool found = false;
    const TPxSlot at = EntrySlot(live, order, entry, found, SIZE_MAX);
    if (!found) return false;
    const size_t blocks = x.Map().size();
    x.Remove(at);
    if (x.Map().size() < blocks) live.Tree->Remove(at.Block);
    else SyncLeaf(live, order, at);
    return true;
}

// False when the entry is there already. `hint`: see EntryBlock; set to the block the entry
// went in.
bool TPxIndexSet::AddEntry(TLive& live, const TPxEntryOrder& order, const std::string& entry, size_t* hint) {
    TPxBlocks& x = *live.Blocks;
    const auto* bytes = reinterpret_cast<const uint8_t*>(entry.data());
    if (x.Map().empty()) {
        x.Append(bytes);
        live.Tree->Insert(0, {FirstKey(live, 0, order), x.Map()[0].Number, 1});
        if (hint) *hint = 0;
        return true;
    }
    bool found = false;
    const TPxSlot at = EntrySlot(live, order, entry, found, hint ? *hint : SIZE_MAX);
    if (found) return false;
    if (hint) *hint = at.Block;
    const size_t blocks = x.Map().size();
    x.Insert(at, bytes);
    SyncLeaf(live, order, at);
    if (x.Map().size() > blocks) {
        const TPxBlockRef& added = x.Map()[at.Block + 1];
        live.Tree->Insert(at.Block + 1, {FirstKey(live, at.Block + 1, order), added.Number, added.Count});
    }
    return true;
}

namespace {

// The entries of a pending run (`rs` bytes each) in index order, as numbers. Sorted by their
// prefixes first, so that most comparisons stay within the sorted array; equal prefixes ask
// the index order.
std::vector<uint32_t> SortedRun(std::span<const uint8_t> run, size_t rs, const TPxEntryOrder& order) {
    struct TItem {
        uint64_t Prefix[3];
        uint32_t At;
        bool operator==(const TItem& o) const { return Prefix[0] == o.Prefix[0] && Prefix[1] == o.Prefix[1] && Prefix[2] == o.Prefix[2]; }
        bool operator<(const TItem& o) const {
            if (Prefix[0] != o.Prefix[0]) return Prefix[0] < o.Prefix[0];
            return Prefix[1] != o.Prefix[1] ? Prefix[1] < o.Prefix[1] : Prefix[2] < o.Prefix[2];
        }
    };
    const size_t count = run.size() / rs;
    const TScratchBuffer buffer(count * sizeof(TItem));
    TItem* items = buffer.As<TItem>();
    for (size_t i = 0; i < count; ++i) {
        order.Prefix(run.data() + i * rs, items[i].Prefix, 3);
        items[i].At = static_cast<uint32_t>(i);
    }
    std::sort(items, items + count);
    std::vector<uint32_t> sorted(count);
    for (size_t i = 0; i < count; ++i) sorted[i] = items[i].At;
    // Entries with equal prefixes now stand together: the index order puts each such stretch
    // in order (the entries themselves are read only there).
    for (size_t from = 0, to = 0; from < count; from = to) {
        for (to = from + 1; to < count && items[to] == items[from];) ++to;
        if (to - from > 1)
            std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(from), sorted.begin() + static_cast<std::ptrdiff_t>(to),
                      [&](uint32_t a, uint32_t b) { return order(run.data() + a * rs, run.data() + b * rs); });
    }
    return sorted;
}

}  // namespace

// Puts the waiting entries into the X file in index order, so that each block is visited
// once for all of its new entries. An entry that is there already marks the index to be
// written anew.
void TPxIndexSet::MergePending(size_t which) {
    TLive& live = *m_live[which];
    if (live.Pending.empty()) return;
    const TPxEntryOrder order(m_indexes[which]);
    const size_t rs = static_cast<size_t>(live.Header.RecordSize());
    std::vector<uint8_t> pending;
    pending.swap(live.Pending);
    live.PendingValues.clear();
    const std::vector<uint32_t> sorted = SortedRun(pending, rs, order);
    std::string entry(rs, '\0');
    size_t hint = SIZE_MAX;
    try {
        for (uint32_t i : sorted) {
            entry.assign(reinterpret_cast<const char*>(pending.data() + i * rs), rs);
            if (!AddEntry(live, order, entry, &hint)) m_rewrite = true;
        }
        pending.clear();
        live.Pending.swap(pending);  // its room serves the next run
    } catch (const EDBEngineError& e) {
        // The entries taken are gone from memory: the index is written anew from the records.
        m_rewrite = true;
        // Out of block numbers (blocks split half full): written anew, in full blocks, it fits.
        if (e.ErrorCode() != kErrValueOutOfRange) throw;
    } catch (...) {
        m_rewrite = true;
        throw;
    }
}

// Takes one entry out of the X file and puts one in, where the index order wants them, with
// the Y tree following the blocks. False when the entry to remove is not there or the one to
// add is there already. An exclusive open keeps the entries of inserts in a pending run.
bool TPxIndexSet::ChangeEntries(size_t which, const std::string* remove, const std::string* add) {
    const TPxEntryOrder order(m_indexes[which]);
    TLive& live = Live(which);
    if (m_exclusive && !remove && add) {
        live.Pending.insert(live.Pending.end(), add->begin(), add->end());
        if (m_indexes[which].Unique())
            live.PendingValues.insert(static_cast<uint32_t>(live.Pending.size() / add->size() - 1));
        if (live.Pending.size() >= kPendingBytes) MergePending(which);
        return true;
    }
    MergePending(which);
    if (remove && !RemoveEntry(live, order, *remove)) return false;
    if (add && !AddEntry(live, order, *add, nullptr)) return false;
    if (!m_exclusive) FlushLive(live, false);
    return true;
}

bool TPxIndexSet::Changed(const uint8_t* before, const uint8_t* after, uint16_t block) {
    bool rewrite = false;
    for (size_t i = 0; i < m_indexes.size(); ++i) {
        const TPxSecondaryIndex& ix = m_indexes[i];
        // Record numbers shift with every delete: those indexes are written anew.
        if (!ix.Maintained || ix.ByRecordNumber) {
            rewrite = true;
            continue;
        }
        std::string removed, added;
        if (before) removed = PxSecondaryEntry(ix, m_table, before, 0, 0, 0);
        if (after) added = PxSecondaryEntry(ix, m_table, after, 0, block, 0);
        const size_t identity = static_cast<size_t>(ix.IdentityBytes());
        if (before && after && removed.compare(0, identity, added, 0, identity) == 0) continue;
        // An entry that is not where it should be: the table's records decide.
        if (!ChangeEntries(i, before ? &removed : nullptr, after ? &added : nullptr)) rewrite = true;
    }
    return rewrite || m_rewrite;
}

void TPxIndexSet::CheckUnique(const uint8_t* before, const uint8_t* after, int64_t skip, TPxBlocks& blocks, bool stale,
                              const TRecordByKey& byKey) {
    for (size_t i = 0; i < m_indexes.size(); ++i) {
        const TPxSecondaryIndex& ix = m_indexes[i];
        if (!ix.Unique()) continue;
        const TPxEntryOrder order(ix);
        const std::string added = PxSecondaryEntry(ix, m_table, after, 0, 0, 0);
        std::string own;
        if (before) {
            own = PxSecondaryEntry(ix, m_table, before, 0, 0, 0);
            if (own.compare(0, order.Lead, added, 0, order.Lead) == 0) continue;  // the values stay as they are
        }
        // The X file answers when it is kept entry by entry and nothing waits to rewrite it.
        const bool fileCurrent = ix.Maintained && !ix.ByRecordNumber && !stale && !m_rewrite;
        const bool taken = fileCurrent ? TakenInFile(i, order, added, before ? &own : nullptr, byKey)
                                       : TakenByRecord(ix, order, added, skip, blocks);
        if (taken)
            throw EDBEngineError(kErrKeyViolation,
                                 m_path + ": key violation: another record holds these values in the unique index '" + ix.Name + "'");
    }
}

// Whether an entry of the X file or of the pending run holds the entry's values, other than
// `own` (the record's entry before an update). In a sound unique index the entries of equal
// values (at most one, and the record's own) lie next to where the entry would go. An X entry
// whose record (found by the key in it) does not hold those values was left behind by a write
// that failed half way or a program that did not keep the index; the records decide.
bool TPxIndexSet::TakenInFile(size_t which, const TPxEntryOrder& order, const std::string& entry, const std::string* own,
                              const TRecordByKey& byKey) {
    TLive& live = Live(which);
    auto other = [&](const uint8_t* e) { return !own || std::memcmp(e, own->data(), order.Identity) != 0; };
    auto held = [&](const uint8_t* e) {
        const uint8_t* record = byKey(e + order.Lead);
        return record && order.SameValues(PxSecondaryEntry(m_indexes[which], m_table, record, 0, 0, 0), entry);
    };
    const auto* key = reinterpret_cast<const uint8_t*>(entry.data());
    const auto pending = live.PendingValues.find(key);
    if (pending != live.PendingValues.end() && other(live.PendingValues.hash_function().Bytes(*pending))) return true;
    TPxBlocks& x = *live.Blocks;
    if (x.Map().empty()) return false;
    bool found = false;
    const TPxSlot at = EntrySlot(live, order, entry, found, SIZE_MAX);
    const auto& map = x.Map();
    // Backwards from the place the entry would take, then forwards from it.
    TPxSlot s = at;
    while (s.Slot > 0 || s.Block > 0) {
        s = s.Slot > 0 ? TPxSlot{s.Block, s.Slot - 1} : TPxSlot{s.Block - 1, map[s.Block - 1].Count - 1};
        const uint8_t* e = x.Record(s);
        if (!order.SameValues(e, key)) break;
        if (other(e) && held(e)) return true;
    }
    for (s = at; s.Block < map.size();) {
        if (s.Slot >= map[s.Block].Count) {
            s = {s.Block + 1, 0};
            continue;
        }
        const uint8_t* e = x.Record(s);
        if (!order.SameValues(e, key)) break;
        if (other(e) && held(e)) return true;
        ++s.Slot;
    }
    return false;
}

// Whether a record other than the one at chain position `skip` holds the entry's values.
bool TPxIndexSet::TakenByRecord(const TPxSecondaryIndex& ix, const TPxEntryOrder& order, const std::string& entry,
                                int64_t skip, TPxBlocks& blocks) const {
    const auto& map = blocks.WalkAll();
    for (size_t b = 0; b < map.size(); ++b)
        for (int slot = 0; slot < map[b].Count; ++slot)
            if (map[b].FirstPos + slot != skip &&
                order.SameValues(PxSecondaryEntry(ix, m_table, blocks.Record({b, slot}), 0, 0, 0), entry))
                return true;
    return false;
}

void TPxIndexSet::Add(const TIndexDef& def, const std::vector<TFieldDef>& fields, TPxBlocks& blocks) {
    if (def.Options.Contains(TIndexOption::ixPrimary))
        throw EDBEngineError(kErrNotSupported, m_path + ": the primary key is set when the table is created");
    if (def.Options.Contains(TIndexOption::ixExpression))
        throw EDBEngineError(kErrNotSupported, m_path + ": index '" + def.Name +
                                                   "': Paradox indexes are made of fields, not expressions");
    if (def.Options.Contains(TIndexOption::ixUnique) && m_table.Level() < 7)
        throw EDBEngineError(kErrNotSupported, m_path + ": index '" + def.Name +
                                                   "': unique secondary indexes exist in tables of level 7 only; this table "
                                                   "is of level " + std::to_string(m_table.Level()) +
                                                   " (restructure it to level 7 first)");
    if (def.Options.Contains(TIndexOption::ixUnique) && m_table.KeyFields() == 0)
        throw EDBEngineError(kErrInvalidRequest,
                             m_path + ": index '" + def.Name + "': a unique index needs a table with a primary key");
    if (!def.Name.empty() && Find(def.Name))
        throw EDBEngineError(kErrInvalidRequest, m_path + ": index '" + def.Name + "' already exists");
    TPxNewIndex spec;
    spec.Name = def.Name;
    spec.Descending = def.Options.Contains(TIndexOption::ixDescending);
    spec.CaseInsensitive = def.Options.Contains(TIndexOption::ixCaseInsensitive);
    spec.Unique = def.Options.Contains(TIndexOption::ixUnique);
    for (size_t start = 0; start <= def.Fields.size();) {
        const size_t semi = std::min(def.Fields.find(';', start), def.Fields.size());
        const std::string name = def.Fields.substr(start, semi - start);
        const auto it = std::find_if(fields.begin(), fields.end(), [&](const TFieldDef& f) { return SameNoCase(f.Name, name); });
        if (it == fields.end()) throw EDBEngineError(kErrInvalidRequest, m_path + ": no field '" + name + "' to index");
        if (IsPxBlobCode(m_table.Fields[static_cast<size_t>(it - fields.begin())].Code))
            throw EDBEngineError(kErrInvalidRequest, m_path + ": blob field '" + name + "' cannot be indexed");
        spec.Fields.push_back(static_cast<int>(it - fields.begin()));
        start = semi + 1;
    }
    if (spec.Fields.size() > 16) throw EDBEngineError(kErrInvalidRequest, m_path + ": an index holds at most 16 fields");
    if (def.Name.empty() && (spec.Fields.size() > 1 || spec.Descending || spec.CaseInsensitive || spec.Unique))
        throw EDBEngineError(kErrInvalidRequest, m_path + ": an index of several fields, a descending, a case-insensitive "
                                                          "or a unique one needs a name");
    TPxSecondaryIndex ix = NewPxSecondaryIndex(m_path, m_table, spec);
    if (Find(ix.Name)) throw EDBEngineError(kErrInvalidRequest, m_path + ": index '" + ix.Name + "' already exists");
    WriteFromRun(ix, EntryRun(ix, m_table, blocks), true, m_path);
    m_indexes.push_back(std::move(ix));
}

void TPxIndexSet::Remove(const std::string& name) {
    const TPxSecondaryIndex* ix = Find(name);
    if (!ix) throw EDBEngineError(kErrInvalidRequest, m_path + ": no index '" + name + "'");
    const size_t which = static_cast<size_t>(ix - m_indexes.data());
    if (which < m_live.size()) m_live.erase(m_live.begin() + static_cast<std::ptrdiff_t>(which));
    for (const std::string& file : {ix->XPath, ix->YPath})
        if (!file.empty() && std::remove(file.c_str()) != 0)
            throw EDBEngineError(kErrWriteFailed, file + ": cannot delete");
    m_indexes.erase(m_indexes.begin() + static_cast<std::ptrdiff_t>(which));
}

}  // namespace korvex
