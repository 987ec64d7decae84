#include "engine/paradox/ParadoxPrimaryIndex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "engine/EngineError.h"
#include "engine/TableSwap.h"
#include "engine/paradox/ParadoxFieldCodec.h"
#include "engine/paradox/ParadoxFile.h"
#include "foundation/FileUtil.h"
#include "foundation/LittleEndian.h"
#include "foundation/NewFilesGuard.h"

namespace korvex {

namespace {

// One level of the tree: entries cut into blocks; returns the entries of the level above.
std::vector<std::vector<TPxIndexEntry>> CutLevel(const std::vector<TPxIndexEntry>& entries, int perBlock) {
    std::vector<std::vector<TPxIndexEntry>> blocks;
    for (size_t i = 0; i < entries.size(); i += static_cast<size_t>(perBlock))
        blocks.emplace_back(entries.begin() + static_cast<std::ptrdiff_t>(i),
                            entries.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), i + static_cast<size_t>(perBlock))));
    return blocks;
}

}  // namespace

void WritePxPrimaryIndex(const std::string& path, const TPxHeader& table,
                         const std::vector<TPxIndexEntry>& entries, uint8_t fileType, TFileSwap* into) {
    TPxHeaderSpec spec;
    spec.FileType = kPxPrimaryIndex;
    spec.Level = table.Level();
    spec.BlockSizeKb = std::max(2, table.Raw[pxh::kBlockSizeKb] > 4 ? 4 : static_cast<int>(table.Raw[pxh::kBlockSizeKb]));
    spec.TableName = BaseName(path);
    int keyBytes = 0;
    for (int i = 0; i < table.KeyFields(); ++i) {
        spec.Fields.push_back(table.Fields[static_cast<size_t>(i)]);
        keyBytes += table.Fields[static_cast<size_t>(i)].Bytes;
    }
    TPxHeader h = BuildPxHeader(spec);
    h.Raw[pxh::kFileType] = fileType;
    h.Raw[pxh::kSortOrder] = table.Raw[pxh::kSortOrder];
    h.SetEncryptionKey(table.EncryptionKey());  // a protected table's index is scrambled too
    const int rs = h.RecordSize();
    const int perBlock = (h.BlockSize() - static_cast<int>(kPxBlockHead)) / rs;

    // Levels from the data blocks up; the root level has one block.
    std::vector<std::vector<std::vector<TPxIndexEntry>>> levels;
    std::vector<TPxIndexEntry> current = entries;
    do {
        levels.push_back(CutLevel(current, perBlock));
        current.clear();
        for (const auto& block : levels.back()) current.push_back({block.front().Key, 0, 0});
    } while (levels.back().size() > 1);
    // Number the blocks root first, then each lower level, and chain them in that order.
    std::vector<std::vector<uint16_t>> numbers(levels.size());
    int next = 1;
    for (size_t l = levels.size(); l-- > 0;)
        for (size_t b = 0; b < levels[l].size(); ++b) numbers[l].push_back(static_cast<uint16_t>(next++));
    const int total = next - 1;
    if (total > 0xFFFF) throw EDBEngineError(kErrValueOutOfRange, path + ": index is too large");

    std::vector<uint8_t> body(static_cast<size_t>(total) * static_cast<size_t>(h.BlockSize()), 0);
    int records = 0;
    for (size_t l = 0; l < levels.size(); ++l) {
        for (size_t b = 0; b < levels[l].size(); ++b) {
            const int n = numbers[l][b];
            uint8_t* block = body.data() + static_cast<size_t>(n - 1) * static_cast<size_t>(h.BlockSize());
            PutLE16(block, n < total ? n + 1 : 0);
            PutLE16(block + 2, n - 1);
            const auto& list = levels[l][b];
            PutLE16(block + 4, (static_cast<int>(list.size()) - 1) * rs);
            for (size_t e = 0; e < list.size(); ++e) {
                uint8_t* rec = block + kPxBlockHead + e * static_cast<size_t>(rs);
                std::memcpy(rec, list[e].Key.data(), std::min<size_t>(list[e].Key.size(), static_cast<size_t>(keyBytes)));
                int child = list[e].Block, count = list[e].Count;
                if (l > 0) {
                    child = numbers[l - 1][b * static_cast<size_t>(perBlock) + e];
                    count = 0;
                    for (const auto& sub : levels[l - 1][b * static_cast<size_t>(perBlock) + e]) count += sub.Count;
                }
                EncodePxShort(static_cast<int16_t>(child), rec + keyBytes);
                EncodePxShort(static_cast<int16_t>(std::min(count, 0x7FFF)), rec + keyBytes + 2);
                EncodePxShort(0, rec + keyBytes + 4);
                ++records;
            }
        }
    }
    if (entries.empty()) {
        body.clear();
        records = 0;
    }
    const int blocks = entries.empty() ? 0 : total;
    h.Set32(pxh::kNumRecords, static_cast<uint32_t>(records));
    h.Set16(pxh::kFileBlocks, static_cast<uint32_t>(blocks));
    h.Set16(pxh::kUsedBlocks, static_cast<uint32_t>(blocks));
    h.Set16(pxh::kMaxBlocks, static_cast<uint32_t>(blocks));
    h.Set16(pxh::kFirstBlock, blocks > 0 ? 1u : 0u);
    h.Set16(pxh::kLastBlock, static_cast<uint32_t>(blocks));
    h.Set16(pxh::kIndexRoot, blocks > 0 ? 1u : 0u);
    h.Raw[pxh::kIndexLevels] = static_cast<uint8_t>(blocks > 0 ? levels.size() : 0);

    const std::string temp = path + ".tmp";
    std::remove(temp.c_str());
    TNewFilesGuard made;  // a write that fails leaves no part-written file behind
    made.Add(temp);
    {
        TPxFile out(temp, TPxFile::TMode::Create);
        UsePxHeaderKey(out, h);
        out.WriteAt(0, h.Raw.data(), h.Raw.size());
        if (!body.empty()) out.WriteAt(h.Raw.size(), body.data(), body.size());
    }
    PutFileInPlace(temp, path, into);
    made.Keep();
}

TPxIndexTree::TPxIndexTree(std::string path, const TPxHeader& table, uint8_t fileType, TPxKeyLess less)
    : m_path(std::move(path)), m_table(table), m_fileType(fileType), m_less(std::move(less)) {
    for (int i = 0; i < table.KeyFields(); ++i) m_keyBytes += table.Fields[static_cast<size_t>(i)].Bytes;
}

bool TPxIndexTree::Load(const std::vector<TPxBlockRef>& chain, bool readOnly) {
    try {
        m_file = TPxFile(m_path, readOnly ? TPxFile::TMode::ReadOnly : TPxFile::TMode::ReadWrite);
        if (!ReadTree()) return false;
    } catch (const EDBEngineError&) {
        return false;  // missing or damaged: the caller rebuilds it
    }
    if (Leaves() != chain.size()) return false;
    size_t i = 0;
    for (const auto& node : m_levels.empty() ? std::vector<TNode>() : m_levels[0])
        for (const auto& e : node.Entries) {
            if (e.Block != chain[i].Number || e.Count != chain[i].Count) return false;
            ++i;
        }
    return true;
}

void TPxIndexTree::Rebuild(const std::vector<TPxIndexEntry>& leaves) {
    m_file = TPxFile();
    WritePxPrimaryIndex(m_path, m_table, leaves, m_fileType);
    m_file = TPxFile(m_path, TPxFile::TMode::ReadWrite);
    if (!ReadTree()) m_file.Fail(kErrCorruptFile, "the index just written does not read back");
}

// Reads the whole tree from the root down, checking that every upper entry describes its
// child (first key and record count) and that no block is visited twice.
bool TPxIndexTree::ReadTree() {
    m_header = ReadPxHeaderWithKey(m_file);
    m_levels.clear();
    m_spare.clear();
    m_startsStale = true;
    m_leaves = 0;
    m_dirty = false;
    if (m_header.FileType() != m_fileType || m_header.RecordSize() != m_keyBytes + 6) return false;
    // Scrambled with another key than the table's: not this table's index.
    const uint32_t key = m_header.EncryptionKey();
    if (key != 0 && key != m_table.EncryptionKey()) return false;
    m_perBlock = m_header.RecordsPerBlock();
    m_fileBlocks = m_header.FileBlocks();
    const int levels = m_header.Raw[pxh::kIndexLevels];
    const int root = static_cast<int>(m_header.Get16(pxh::kIndexRoot));
    if (m_header.NumRecords() == 0) return true;  // an empty index
    if (levels < 1 || root < 1 || root > m_fileBlocks || m_perBlock < 2) return false;
    m_levels.resize(static_cast<size_t>(levels));
    int budget = m_fileBlocks;
    if (!ReadNode(static_cast<uint16_t>(root), static_cast<size_t>(levels - 1), budget) || m_levels.back().size() != 1)
        return false;
    for (const auto& node : m_levels[0]) m_leaves += node.Entries.size();
    return true;
}

bool TPxIndexTree::ReadNode(uint16_t number, size_t level, int& budget) {
    if (number < 1 || number > m_fileBlocks || --budget < 0) return false;
    std::vector<uint8_t> b(static_cast<size_t>(m_header.BlockSize()));
    m_file.ReadAt(static_cast<uint64_t>(m_header.HeaderSize()) + static_cast<uint64_t>(number - 1) * b.size(), b.data(), b.size());
    const int rs = m_header.RecordSize();
    const int add = static_cast<int16_t>(GetLE16(b.data() + 4));
    if (add < 0 || add % rs != 0 || add / rs + 1 > m_perBlock) return false;
    TNode node;
    node.Number = number;
    node.Next = GetLE16(b.data());
    node.Prev = GetLE16(b.data() + 2);
    for (int i = 0; i <= add / rs; ++i) {
        const uint8_t* rec = b.data() + kPxBlockHead + static_cast<size_t>(i * rs);
        node.Entries.push_back({std::string(reinterpret_cast<const char*>(rec), static_cast<size_t>(m_keyBytes)),
                                static_cast<uint16_t>(DecodePxShort(rec + m_keyBytes)), DecodePxShort(rec + m_keyBytes + 2)});
    }
    if (level > 0) {
        for (auto& e : node.Entries) {
            if (!ReadNode(e.Block, level - 1, budget)) return false;
            const TPxIndexEntry child = ParentEntry(level - 1, m_levels[level - 1].size() - 1);
            if (child.Key != e.Key || std::min(child.Count, 0x7FFF) != e.Count) return false;
            e.Count = child.Count;  // in memory the exact count, beyond what the file can hold
        }
    }
    m_levels[level].push_back(std::move(node));
    return true;
}



// From the root down: in each node the last entry whose key is <= key (else the first); entry
// i of a level is node i of the level below.
size_t TPxIndexTree::FindLeaf(const std::string& key) const {
    const size_t bytes = static_cast<size_t>(m_keyBytes);
    size_t node = 0;
    for (size_t level = m_levels.size(); level-- > 0;) {
        const TNode& n = m_levels[level][node];
        const char* keys = NodeKeys(n);
        size_t lo = 0, hi = n.Entries.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (KeyLess(key, keys + mid * bytes)) hi = mid;
            else lo = mid + 1;
        }
        node = Starts(level)[node] + (lo == 0 ? 0 : lo - 1);
    }
    return node;
}

const char* TPxIndexTree::NodeKeys(const TNode& node) const {
    if (node.KeysStale) {
        const size_t bytes = static_cast<size_t>(m_keyBytes);
        node.Keys.assign(node.Entries.size() * bytes, '\0');
        for (size_t i = 0; i < node.Entries.size(); ++i)
            node.Keys.replace(i * bytes, bytes, node.Entries[i].Key, 0, std::min(bytes, node.Entries[i].Key.size()));
        node.KeysStale = false;
    }
    return node.Keys.data();
}

bool TPxIndexTree::KeyLess(const std::string& key, const char* stored) const {
    const size_t bytes = static_cast<size_t>(m_keyBytes);
    if (m_less && key.size() >= bytes)
        return m_less(reinterpret_cast<const uint8_t*>(key.data()), reinterpret_cast<const uint8_t*>(stored));
    if (m_less) {
        // A key of leading fields only: the rest as nulls, the lowest values there are.
        std::string full = key;
        full.resize(bytes, '\0');
        return m_less(reinterpret_cast<const uint8_t*>(full.data()), reinterpret_cast<const uint8_t*>(stored));
    }
    const int byBytes = std::memcmp(key.data(), stored, std::min(key.size(), bytes));
    return byBytes != 0 ? byBytes < 0 : key.size() < bytes;
}

const std::vector<size_t>& TPxIndexTree::Starts(size_t level) const {
    if (m_startsStale) {
        m_starts.assign(m_levels.size(), {});
        for (size_t l = 0; l < m_levels.size(); ++l) {
            size_t first = 0;
            for (const auto& node : m_levels[l]) {
                m_starts[l].push_back(first);
                first += node.Entries.size();
            }
        }
        m_startsStale = false;
    }
    return m_starts[level];
}

int64_t TPxIndexTree::RecordsBefore(size_t leaf) const {
    int64_t before = 0;
    size_t index = leaf;
    for (size_t level = 0; level < m_levels.size(); ++level) {
        const auto [node, at] = Find(level, index);
        before += CountBefore(level, node, at);
        index = node;  // the node is entry `node` of the level above
    }
    return before;
}

// The records under the entries of a node before entry `at`: from its sums when it keeps
// them, else summed from whichever end of the node is nearer (the level above holds the
// node's total).
int64_t TPxIndexTree::CountBefore(size_t level, size_t node, size_t at) const {
    const TNode& n = m_levels[level][node];
    const auto& entries = n.Entries;
    const size_t upto = std::min(at, entries.size());
    if (n.Sums.empty() && ++n.AskedSinceChange >= 2) {
        n.Sums.resize(entries.size() + 1);
        n.Sums[0] = 0;
        for (size_t e = 0; e < entries.size(); ++e) n.Sums[e + 1] = n.Sums[e] + entries[e].Count;
    }
    if (!n.Sums.empty()) return n.Sums[upto];
    int64_t sum = 0;
    if (level + 1 < m_levels.size() && upto > entries.size() / 2) {
        const auto [parent, slot] = Find(level + 1, node);
        for (size_t e = upto; e < entries.size(); ++e) sum += entries[e].Count;
        return m_levels[level + 1][parent].Entries[slot].Count - sum;
    }
    for (size_t e = 0; e < upto; ++e) sum += entries[e].Count;
    return sum;
}

// The node holding the index-th entry of a level, and the entry's place in it.
std::pair<size_t, size_t> TPxIndexTree::Find(size_t level, size_t index) const {
    const auto& starts = Starts(level);
    if (starts.empty()) return {0, index};
    // The last node starting at or before the entry (past the end: the last node).
    const size_t n = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin()) - 1;
    return {n, index - starts[n]};
}

// What the level above says of a node: its first key, its number and the records under it.
TPxIndexEntry TPxIndexTree::ParentEntry(size_t level, size_t node) const {
    const TNode& n = m_levels[level][node];
    int count = 0;
    for (const auto& e : n.Entries) count += e.Count;
    return {n.Entries.front().Key, n.Number, count};
}

// A leaf's key and count changed, no entry came or went: the levels above follow, the count
// by the difference, the key as far as it is a node's first.
void TPxIndexTree::Set(size_t leaf, const std::string& firstKey, int count) {
    SetLeaf(leaf, &firstKey, count);
}

void TPxIndexTree::SetCount(size_t leaf, int count) {
    SetLeaf(leaf, nullptr, count);
}

void TPxIndexTree::SetLeaf(size_t leaf, const std::string* firstKey, int count) {
    auto [node, at] = Find(0, leaf);
    TPxIndexEntry& entry = m_levels[0][node].Entries[at];
    const int delta = count - entry.Count;
    bool keyUp = firstKey && entry.Key != *firstKey;
    if (keyUp) entry.Key = *firstKey;
    entry.Count = count;
    m_levels[0][node].Dirty = true;
    m_levels[0][node].KeysStale = m_levels[0][node].KeysStale || keyUp;
    CountsChanged(m_levels[0][node]);
    m_dirty = true;
    for (size_t level = 1; level < m_levels.size() && (delta != 0 || keyUp); ++level) {
        keyUp = keyUp && at == 0;
        const auto [parent, slot] = Find(level, node);
        TPxIndexEntry& up = m_levels[level][parent].Entries[slot];
        up.Count += delta;
        if (keyUp) up.Key = *firstKey;
        m_levels[level][parent].Dirty = true;
        m_levels[level][parent].KeysStale = m_levels[level][parent].KeysStale || keyUp;
        CountsChanged(m_levels[level][parent]);
        node = parent;
        at = slot;
    }
}

void TPxIndexTree::Insert(size_t leaf, const TPxIndexEntry& entry) {
    ++m_leaves;
    if (m_levels.empty()) {
        m_startsStale = true;
        m_levels.push_back({TNode{NewNode(), {entry}}});
        Changed(0, 0, false);
        return;
    }
    const auto [node, at] = Find(0, leaf);
    auto& entries = m_levels[0][node].Entries;
    const bool appended = at == entries.size();
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), entry);
    m_startsStale = true;
    Changed(0, node, appended);
}

void TPxIndexTree::Remove(size_t leaf) {
    --m_leaves;
    const auto [node, at] = Find(0, leaf);
    m_startsStale = true;
    auto& entries = m_levels[0][node].Entries;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
    Changed(0, node, false);
}

// After a node's entries changed: split it when too full, drop it when empty, else tell the
// level above; a root of one entry over a lower level gives way to its child.
void TPxIndexTree::Changed(size_t level, size_t node, bool appended) {
    m_dirty = true;
    m_levels[level][node].Dirty = true;
    m_levels[level][node].KeysStale = true;
    CountsChanged(m_levels[level][node]);
    if (static_cast<int>(m_levels[level][node].Entries.size()) > m_perBlock) {
        Split(level, node, appended);
    } else if (m_levels[level][node].Entries.empty()) {
        Drop(level, node);
    } else if (level + 1 < m_levels.size()) {
        const auto [parent, at] = Find(level + 1, node);
        TPxIndexEntry& up = m_levels[level + 1][parent].Entries[at];
        const TNode& n = m_levels[level][node];
        if (up.Key != n.Entries.front().Key) up.Key = n.Entries.front().Key;  // mostly the same: no copy
        up.Count = 0;
        for (const auto& e : n.Entries) up.Count += e.Count;
        Changed(level + 1, parent, false);
    }
    while (m_levels.size() > 1 && m_levels.back().size() == 1 && m_levels.back()[0].Entries.size() == 1) {
        m_spare.push_back(m_levels.back()[0].Number);
        m_levels.pop_back();
        m_startsStale = true;
    }
}

// Moves the upper half of a node (only the last entry when entries are appended, so
// ascending keys fill whole blocks) into a new node after it.
void TPxIndexTree::Split(size_t level, size_t node, bool appended) {
    auto& entries = m_levels[level][node].Entries;
    const size_t keep = appended ? entries.size() - 1 : entries.size() / 2;
    m_startsStale = true;
    TNode right{NewNode(), {entries.begin() + static_cast<std::ptrdiff_t>(keep), entries.end()}};
    right.Dirty = true;
    entries.resize(keep);
    auto& nodes = m_levels[level];
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(node) + 1, std::move(right));
    if (level + 1 == m_levels.size()) {
        TNode root{NewNode(), {ParentEntry(level, node), ParentEntry(level, node + 1)}};
        root.Dirty = true;
        m_levels.push_back({std::move(root)});
        return;
    }
    const auto [parent, at] = Find(level + 1, node);
    auto& upper = m_levels[level + 1][parent].Entries;
    upper[at] = ParentEntry(level, node);
    upper.insert(upper.begin() + static_cast<std::ptrdiff_t>(at) + 1, ParentEntry(level, node + 1));
    m_startsStale = true;
    Changed(level + 1, parent, appended && at + 1 == upper.size() - 1);
}

void TPxIndexTree::Drop(size_t level, size_t node) {
    m_spare.push_back(m_levels[level][node].Number);
    m_levels[level].erase(m_levels[level].begin() + static_cast<std::ptrdiff_t>(node));
    m_startsStale = true;
    if (level + 1 == m_levels.size()) {
        m_levels.clear();  // the root emptied: no records left
        return;
    }
    const auto [parent, at] = Find(level + 1, node);
    auto& upper = m_levels[level + 1][parent].Entries;
    upper.erase(upper.begin() + static_cast<std::ptrdiff_t>(at));
    m_startsStale = true;
    Changed(level + 1, parent, false);
}

uint16_t TPxIndexTree::NewNode() {
    if (!m_spare.empty()) {
        const uint16_t n = m_spare.back();
        m_spare.pop_back();
        return n;
    }
    if (m_fileBlocks >= 0xFFFF) throw EDBEngineError(kErrValueOutOfRange, m_path + ": index is too large");
    return static_cast<uint16_t>(++m_fileBlocks);
}

void TPxIndexTree::WriteNode(const TNode& node) {
    const int rs = m_header.RecordSize();
    std::vector<uint8_t> b(static_cast<size_t>(m_header.BlockSize()), 0);
    PutLE16(b.data(), node.Next);
    PutLE16(b.data() + 2, node.Prev);
    PutLE16(b.data() + 4, (static_cast<int>(node.Entries.size()) - 1) * rs);
    for (size_t i = 0; i < node.Entries.size(); ++i) {
        uint8_t* rec = b.data() + kPxBlockHead + i * static_cast<size_t>(rs);
        const TPxIndexEntry& e = node.Entries[i];
        std::memcpy(rec, e.Key.data(), std::min(e.Key.size(), static_cast<size_t>(m_keyBytes)));
        EncodePxShort(static_cast<int16_t>(e.Block), rec + m_keyBytes);
        EncodePxShort(static_cast<int16_t>(std::min(e.Count, 0x7FFF)), rec + m_keyBytes + 2);
        EncodePxShort(0, rec + m_keyBytes + 4);
    }
    m_file.WriteAt(static_cast<uint64_t>(m_header.HeaderSize()) + static_cast<uint64_t>(node.Number - 1) * b.size(), b.data(), b.size());
}

// Chains the blocks root first, then each lower level left to right (as a whole index is
// written), writes the nodes that changed and then the header.
void TPxIndexTree::Flush(bool durable) {
    if (m_dirty && (m_levels.empty() || !m_spare.empty())) {
        // No records, or index blocks left over after deletes: a fresh index, so the file
        // holds no unused blocks (readers take every block but the root for the lowest level).
        std::vector<TPxIndexEntry> leaves;
        for (const auto& node : m_levels.empty() ? std::vector<TNode>() : m_levels[0])
            leaves.insert(leaves.end(), node.Entries.begin(), node.Entries.end());
        Rebuild(leaves);
    } else if (m_dirty) {
        std::vector<TNode*> order;
        for (size_t l = m_levels.size(); l-- > 0;)
            for (auto& n : m_levels[l]) order.push_back(&n);
        uint32_t records = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            const uint16_t next = i + 1 < order.size() ? order[i + 1]->Number : 0;
            const uint16_t prev = i > 0 ? order[i - 1]->Number : 0;
            if (order[i]->Next != next || order[i]->Prev != prev) order[i]->Dirty = true;
            order[i]->Next = next;
            order[i]->Prev = prev;
            records += static_cast<uint32_t>(order[i]->Entries.size());
        }
        for (TNode* n : order) {
            if (n->Dirty) WriteNode(*n);
            n->Dirty = false;
        }
        m_header.Set32(pxh::kNumRecords, records);
        for (int off : {pxh::kFileBlocks, pxh::kUsedBlocks, pxh::kMaxBlocks}) m_header.Set16(off, static_cast<uint32_t>(m_fileBlocks));
        m_header.Set16(pxh::kFirstBlock, order.front()->Number);
        m_header.Set16(pxh::kLastBlock, order.back()->Number);
        m_header.Set16(pxh::kIndexRoot, order.front()->Number);
        m_header.Raw[pxh::kIndexLevels] = static_cast<uint8_t>(m_levels.size());
        ++m_header.Raw[pxh::kChangeCount1];
        m_file.WriteAt(0, m_header.Raw.data(), pxh::kCommonSize);
        m_dirty = false;
    }
    if (durable && m_file.IsOpen()) m_file.Sync();
}

}  // namespace korvex
