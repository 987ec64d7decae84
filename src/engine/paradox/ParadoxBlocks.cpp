#include "engine/paradox/ParadoxBlocks.h"

#include <algorithm>
#include <cstring>

#include "engine/EngineError.h"

namespace korvex {

namespace {

// docs/formats/paradox.md, "Data blocks": next, previous, offset of the last record.
constexpr size_t kBlockHead = 6;
constexpr size_t kCacheBlocks = 32;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutLe16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(static_cast<unsigned>(v) >> 8);
}

}  // namespace

TPxBlocks::TPxBlocks(TPxFile& file, TPxHeader& header) : m_file(file), m_header(header) { Reset(); }

void TPxBlocks::Reset() {
    m_map.clear();
    m_seen.assign(static_cast<size_t>(m_header.FileBlocks()) + 1, false);
    m_complete = false;
    m_nextToWalk = static_cast<uint16_t>(m_header.FirstBlock());
    m_cache.clear();
    m_spare.clear();
}

uint64_t TPxBlocks::Offset(uint16_t number) const {
    return static_cast<uint64_t>(m_header.HeaderSize()) +
           static_cast<uint64_t>(number - 1) * static_cast<uint64_t>(m_header.BlockSize());
}

bool TPxBlocks::WalkOne() {
    if (m_complete) return false;
    const uint16_t n = m_nextToWalk;
    if (n == 0) {
        m_complete = true;
        return false;
    }
    if (n > m_header.FileBlocks() || m_seen[n]) m_file.Fail(kErrCorruptFile, "block chain is broken");
    uint8_t head[kBlockHead];
    m_file.ReadAt(Offset(n), head, kBlockHead);
    const int rs = m_header.RecordSize();
    const int add = static_cast<int16_t>(Le16(head + 4));
    const int count = add < 0 ? 0 : add / rs + 1;
    if (add % rs != 0 || count > m_header.RecordsPerBlock())
        m_file.Fail(kErrCorruptFile, "bad record count in data block " + std::to_string(n));
    const int64_t first = m_map.empty() ? 0 : m_map.back().FirstPos + m_map.back().Count;
    m_seen[n] = true;
    m_map.push_back({n, count, first});
    m_nextToWalk = Le16(head);
    if (m_nextToWalk == 0) m_complete = true;
    return true;
}

const std::vector<TPxBlockRef>& TPxBlocks::WalkAll() {
    while (WalkOne()) {
    }
    return m_map;
}

int64_t TPxBlocks::Count() {
    if (!m_complete) return m_header.NumRecords();
    return m_map.empty() ? 0 : m_map.back().FirstPos + m_map.back().Count;
}

TPxSlot TPxBlocks::Locate(int64_t pos) {
    while (m_map.empty() || pos >= m_map.back().FirstPos + m_map.back().Count) {
        if (!WalkOne()) m_file.Fail(kErrCorruptFile, "record count does not match the data blocks");
    }
    const auto it = std::partition_point(m_map.begin(), m_map.end(), [pos](const TPxBlockRef& b) {
        return b.FirstPos + b.Count <= pos;
    });
    return {static_cast<size_t>(it - m_map.begin()), static_cast<int>(pos - it->FirstPos)};
}

const std::vector<uint8_t>& TPxBlocks::Block(uint16_t number) {
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->Number != number) continue;
        if (it != m_cache.begin()) m_cache.splice(m_cache.begin(), m_cache, it);
        return m_cache.front().Data;
    }
    std::vector<uint8_t> data(static_cast<size_t>(m_header.BlockSize()));
    m_file.ReadAt(Offset(number), data.data(), data.size());
    m_cache.push_front({number, std::move(data)});
    if (m_cache.size() > kCacheBlocks) m_cache.pop_back();
    return m_cache.front().Data;
}

const uint8_t* TPxBlocks::Record(TPxSlot at) {
    const auto& b = Block(m_map[at.Block].Number);
    return b.data() + kBlockHead + static_cast<size_t>(at.Slot) * static_cast<size_t>(m_header.RecordSize());
}

void TPxBlocks::Store(uint16_t number, const std::vector<uint8_t>& block, size_t from, size_t to) {
    m_file.WriteAt(Offset(number) + from, block.data() + from, to - from);
    for (auto& c : m_cache)
        if (c.Number == number) c.Data = block;
}

void TPxBlocks::Overwrite(TPxSlot at, const uint8_t* record) {
    const uint16_t n = m_map[at.Block].Number;
    std::vector<uint8_t> b = Block(n);
    const size_t rs = static_cast<size_t>(m_header.RecordSize());
    const size_t from = kBlockHead + static_cast<size_t>(at.Slot) * rs;
    std::memcpy(b.data() + from, record, rs);
    Store(n, b, from, from + rs);
}

void TPxBlocks::Renumber(size_t from) {
    for (size_t i = from; i < m_map.size(); ++i)
        m_map[i].FirstPos = i == 0 ? 0 : m_map[i - 1].FirstPos + m_map[i - 1].Count;
}

void TPxBlocks::SetLinks(uint16_t number, int next, int prev) {
    std::vector<uint8_t> b = Block(number);
    if (next >= 0) PutLe16(b.data(), next);
    if (prev >= 0) PutLe16(b.data() + 2, prev);
    Store(number, b, 0, 4);
}

// A block to fill: one unlinked earlier, else a new one at the end of the file. The header
// learns of a new block before anything links to it.
uint16_t TPxBlocks::NewBlock() {
    if (!m_spare.empty()) {
        const uint16_t n = m_spare.back();
        m_spare.pop_back();
        return n;
    }
    const int n = m_header.FileBlocks() + 1;
    if (n > 0xFFFF) m_file.Fail(kErrValueOutOfRange, "table is full");
    std::vector<uint8_t> empty(static_cast<size_t>(m_header.BlockSize()), 0);
    PutLe16(empty.data() + 4, -m_header.RecordSize());
    m_file.WriteAt(Offset(static_cast<uint16_t>(n)), empty.data(), empty.size());
    m_header.Set16(pxh::kFileBlocks, static_cast<uint32_t>(n));
    m_header.Set16(pxh::kUsedBlocks, static_cast<uint32_t>(n));
    m_header.Set16(pxh::kMaxBlocks, static_cast<uint32_t>(n));
    WriteHeader();
    m_seen.resize(static_cast<size_t>(n) + 1, false);
    return static_cast<uint16_t>(n);
}

TPxSlot TPxBlocks::Append(const uint8_t* record) {
    if (m_map.empty()) WalkOne();
    if (m_complete && !m_map.empty()) {
        const size_t last = m_map.size() - 1;
        return Insert({last, m_map[last].Count}, record);
    }
    const int lastNumber = m_header.LastBlock();
    if (!m_complete && lastNumber > 0) {
        // The chain is not walked yet: fill the last block without learning the rest.
        std::vector<uint8_t> b = Block(static_cast<uint16_t>(lastNumber));
        const int rs = m_header.RecordSize();
        const int count = static_cast<int16_t>(Le16(b.data() + 4)) / rs + 1;
        if (count < m_header.RecordsPerBlock() && Le16(b.data()) == 0) {
            const size_t from = kBlockHead + static_cast<size_t>(count) * static_cast<size_t>(rs);
            std::memcpy(b.data() + from, record, static_cast<size_t>(rs));
            PutLe16(b.data() + 4, count * rs);
            Store(static_cast<uint16_t>(lastNumber), b, from, from + static_cast<size_t>(rs));
            Store(static_cast<uint16_t>(lastNumber), b, 4, 6);
            m_header.Set32(pxh::kNumRecords, m_header.NumRecords() + 1);
            WriteHeader();
            return {0, -1};
        }
        WalkAll();
        return Append(record);
    }
    // An empty chain: the first block.
    const uint16_t fresh = NewBlock();
    std::vector<uint8_t> b(static_cast<size_t>(m_header.BlockSize()), 0);
    std::memcpy(b.data() + kBlockHead, record, static_cast<size_t>(m_header.RecordSize()));
    Store(fresh, b, 0, b.size());
    m_header.Set16(pxh::kFirstBlock, fresh);
    m_header.Set16(pxh::kLastBlock, fresh);
    m_header.Set32(pxh::kNumRecords, m_header.NumRecords() + 1);
    WriteHeader();
    m_map.push_back({fresh, 1, 0});
    m_seen[fresh] = true;
    m_complete = true;
    return {0, 0};
}

TPxSlot TPxBlocks::Insert(TPxSlot at, const uint8_t* record) {
    TPxBlockRef& ref = m_map[at.Block];
    const size_t rs = static_cast<size_t>(m_header.RecordSize());
    if (ref.Count >= m_header.RecordsPerBlock()) return Insert(Split(at), record);
    std::vector<uint8_t> b = Block(ref.Number);
    uint8_t* slot = b.data() + kBlockHead + static_cast<size_t>(at.Slot) * rs;
    std::memmove(slot + rs, slot, static_cast<size_t>(ref.Count - at.Slot) * rs);
    std::memcpy(slot, record, rs);
    const bool atEnd = at.Slot == ref.Count;
    ++ref.Count;
    PutLe16(b.data() + 4, (ref.Count - 1) * static_cast<int>(rs));
    if (atEnd) {
        // The record first, then the count that makes it visible.
        Store(ref.Number, b, kBlockHead + static_cast<size_t>(at.Slot) * rs, kBlockHead + static_cast<size_t>(ref.Count) * rs);
        Store(ref.Number, b, 4, 6);
    } else {
        Store(ref.Number, b, 0, kBlockHead + static_cast<size_t>(ref.Count) * rs);
    }
    Renumber(at.Block + 1);
    m_header.Set32(pxh::kNumRecords, m_header.NumRecords() + 1);
    WriteHeader();
    return at;
}

// Links a new block after a full one and moves the upper half into it (nothing when the insert
// goes past the block's end, so appends fill whole blocks); returns where the insert goes now.
TPxSlot TPxBlocks::Split(TPxSlot at) {
    const uint16_t fresh = NewBlock();
    TPxBlockRef& ref = m_map[at.Block];
    const size_t rs = static_cast<size_t>(m_header.RecordSize());
    std::vector<uint8_t> b = Block(ref.Number);
    const int half = at.Slot == ref.Count ? ref.Count : ref.Count / 2;
    const int moved = ref.Count - half;
    const uint16_t next = Le16(b.data());
    std::vector<uint8_t> nb(static_cast<size_t>(m_header.BlockSize()), 0);
    PutLe16(nb.data(), next);
    PutLe16(nb.data() + 2, ref.Number);
    PutLe16(nb.data() + 4, (moved - 1) * static_cast<int>(rs));
    std::memcpy(nb.data() + kBlockHead, b.data() + kBlockHead + static_cast<size_t>(half) * rs, static_cast<size_t>(moved) * rs);
    Store(fresh, nb, 0, nb.size());
    if (next != 0) SetLinks(next, -1, fresh);
    PutLe16(b.data(), fresh);
    PutLe16(b.data() + 4, (half - 1) * static_cast<int>(rs));
    Store(ref.Number, b, 0, kBlockHead);
    if (m_header.LastBlock() == ref.Number) m_header.Set16(pxh::kLastBlock, fresh);
    WriteHeader();
    ref.Count = half;
    m_map.insert(m_map.begin() + static_cast<std::ptrdiff_t>(at.Block) + 1, TPxBlockRef{fresh, moved, 0});
    m_seen[fresh] = true;
    Renumber(at.Block);
    if (moved > 0 && at.Slot <= half) return at;
    return {at.Block + 1, at.Slot - half};
}

void TPxBlocks::Remove(TPxSlot at) {
    TPxBlockRef& ref = m_map[at.Block];
    const size_t rs = static_cast<size_t>(m_header.RecordSize());
    std::vector<uint8_t> b = Block(ref.Number);
    uint8_t* slot = b.data() + kBlockHead + static_cast<size_t>(at.Slot) * rs;
    std::memmove(slot, slot + rs, static_cast<size_t>(ref.Count - at.Slot - 1) * rs);
    --ref.Count;
    PutLe16(b.data() + 4, (ref.Count - 1) * static_cast<int>(rs));
    if (ref.Count > 0) {
        Store(ref.Number, b, 0, kBlockHead + static_cast<size_t>(ref.Count) * rs);
    } else {
        Unlink(at.Block, b);
    }
    Renumber(at.Block);
    m_header.Set32(pxh::kNumRecords, m_header.NumRecords() - 1);
    WriteHeader();
}

// Takes an emptied block out of the chain and keeps it for the next new block.
void TPxBlocks::Unlink(size_t index, std::vector<uint8_t>& b) {
    const uint16_t n = m_map[index].Number;
    const uint16_t next = Le16(b.data());
    const uint16_t prev = Le16(b.data() + 2);
    if (prev != 0) SetLinks(prev, next, -1);
    else m_header.Set16(pxh::kFirstBlock, next);
    if (next != 0) SetLinks(next, -1, prev);
    else m_header.Set16(pxh::kLastBlock, prev);
    PutLe16(b.data(), 0);
    PutLe16(b.data() + 2, 0);
    Store(n, b, 0, kBlockHead);
    m_map.erase(m_map.begin() + static_cast<std::ptrdiff_t>(index));
    m_spare.push_back(n);
}

void TPxBlocks::WriteHeader() {
    ++m_header.Raw[pxh::kChangeCount1];
    m_file.WriteAt(0, m_header.Raw.data(), pxh::kCommonSize);
}

}  // namespace korvex
