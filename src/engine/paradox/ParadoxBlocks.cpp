#include "engine/paradox/ParadoxBlocks.h"

#include <algorithm>
#include <cstring>

#include "engine/EngineError.h"
#include "foundation/LittleEndian.h"

namespace korvex {

TPxBlocks::TPxBlocks(TPxFile& file, TPxHeader& header, size_t cacheBlocks)
    : m_file(file), m_header(header), m_cacheBlocks(std::max<size_t>(cacheBlocks, 8)) {
    Reset();
}

void TPxBlocks::Reset() {
    m_map.clear();
    m_heads.clear();
    m_stale = SIZE_MAX;
    m_records = 0;
    m_where.clear();
    m_data.clear();
    m_used.clear();
    m_seen.assign(static_cast<size_t>(m_header.FileBlocks()) + 1, false);
    m_complete = false;
    m_nextToWalk = static_cast<uint16_t>(m_header.FirstBlock());
    m_cache.clear();
    m_spare.clear();
    m_dirtyBlocks = 0;
    m_headerDirty = false;
    m_written.assign(m_header.Raw.begin(), m_header.Raw.begin() + pxh::kCommonSize);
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
    // A block changed in the cache counts as it is there, not as on disk.
    uint8_t head[kPxBlockHead];
    const auto cached = Find(n);
    if (cached != m_cache.end()) std::memcpy(head, cached->Data.data(), kPxBlockHead);
    else if (static_cast<size_t>(n) * kPxBlockHead <= m_heads.size()) std::memcpy(head, m_heads.data() + (n - 1) * kPxBlockHead, kPxBlockHead);
    else m_file.ReadAt(Offset(n), head, kPxBlockHead);
    const int rs = m_header.RecordSize();
    const int add = static_cast<int16_t>(GetLE16(head + 4));
    const int count = add < 0 ? 0 : add / rs + 1;
    if (add % rs != 0 || count > m_header.RecordsPerBlock())
        m_file.Fail(kErrCorruptFile, "bad record count in data block " + std::to_string(n));
    m_seen[n] = true;
    m_map.push_back({n, count, m_records});
    m_records += count;
    m_nextToWalk = GetLE16(head);
    if (m_nextToWalk == 0) m_complete = true;
    return true;
}

const std::vector<TPxBlockRef>& TPxBlocks::Map() {
    if (!m_complete && m_header.FileBlocks() > 64 && m_header.BlockSize() <= 4096) ReadHeads();
    while (WalkOne()) {
    }
    m_heads.clear();
    m_heads.shrink_to_fit();
    return m_map;
}

// The heads of all blocks in file order, read in large pieces: a long chain is then walked
// without one read per block.
void TPxBlocks::ReadHeads() {
    if (m_file.Cipher().Active()) return;
    const size_t bs = static_cast<size_t>(m_header.BlockSize());
    const uint64_t onDisk = m_file.Size() > static_cast<uint64_t>(m_header.HeaderSize())
                                ? (m_file.Size() - static_cast<uint64_t>(m_header.HeaderSize())) / bs : 0;
    // Blocks the file does not hold are left to WalkOne, which reports them.
    const size_t blocks = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(m_header.FileBlocks()), onDisk));
    const size_t perRead = std::max<size_t>(1, (size_t{1} << 20) / bs);
    std::vector<uint8_t> piece(perRead * bs);
    m_heads.assign(blocks * kPxBlockHead, 0);
    for (size_t first = 0; first < blocks; first += perRead) {
        const size_t n = std::min(perRead, blocks - first);
        m_file.ReadAt(Offset(static_cast<uint16_t>(first + 1)), piece.data(), n * bs);
        for (size_t i = 0; i < n; ++i) std::memcpy(m_heads.data() + (first + i) * kPxBlockHead, piece.data() + i * bs, kPxBlockHead);
    }
}

const std::vector<TPxBlockRef>& TPxBlocks::WalkAll() {
    Map();
    Settle();
    return m_map;
}

void TPxBlocks::Settle() {
    for (size_t i = m_stale; i < m_map.size(); ++i) m_map[i].FirstPos = i == 0 ? 0 : m_map[i - 1].FirstPos + m_map[i - 1].Count;
    m_stale = SIZE_MAX;
}

int64_t TPxBlocks::Count() {
    return m_complete ? m_records : m_header.NumRecords();
}

TPxSlot TPxBlocks::Locate(int64_t pos) {
    Settle();
    while (m_map.empty() || pos >= m_records) {
        if (!WalkOne()) m_file.Fail(kErrCorruptFile, "record count does not match the data blocks");
    }
    // Reads go record after record, or to the block a key search has just found.
    if (m_lastBlock < m_map.size()) {
        const TPxBlockRef& b = m_map[m_lastBlock];
        if (pos >= b.FirstPos && pos < b.FirstPos + b.Count) return {m_lastBlock, static_cast<int>(pos - b.FirstPos)};
    }
    const auto it = std::partition_point(m_map.begin(), m_map.end(), [pos](const TPxBlockRef& b) {
        return b.FirstPos + b.Count <= pos;
    });
    m_lastBlock = static_cast<size_t>(it - m_map.begin());
    return {m_lastBlock, static_cast<int>(pos - it->FirstPos)};
}

std::list<TPxBlocks::TCached>::iterator TPxBlocks::Find(uint16_t number) {
    return number < m_where.size() ? m_where[number] : m_cache.end();
}

// The block at the front of the cache is found by its number from now on.
void TPxBlocks::Remember(uint16_t number) {
    if (number >= m_where.size()) {
        const size_t size = std::max<size_t>(number + 1, m_where.size() * 2);
        m_where.resize(size, m_cache.end());
        m_data.resize(size, nullptr);
        m_used.resize(size, 0);
    }
    m_where[number] = m_cache.begin();
    m_data[number] = m_cache.front().Data.data();
    m_used[number] = ++m_tick;
}

void TPxBlocks::Forget(std::list<TCached>::iterator it) {
    m_where[it->Number] = m_cache.end();
    m_data[it->Number] = nullptr;
    m_cache.erase(it);
}

// The bytes of a block to read: the cached ones found by number alone (the common case,
// which touches no list node), else read into the cache.
const uint8_t* TPxBlocks::Bytes(uint16_t number) {
    if (number < m_data.size() && m_data[number]) {
        m_used[number] = ++m_tick;
        return m_data[number];
    }
    return Cached(number).Data.data();
}

TPxBlocks::TCached& TPxBlocks::Cached(uint16_t number) {
    const auto it = Find(number);
    if (it != m_cache.end()) {
        m_used[number] = ++m_tick;
        return *it;
    }
    std::vector<uint8_t> data;
    MakeRoom(&data);
    data.resize(static_cast<size_t>(m_header.BlockSize()));
    m_file.ReadAt(Offset(number), data.data(), data.size());
    m_cache.push_front({number, std::move(data)});
    Remember(number);
    return m_cache.front();
}

// When the cache is full, drops the least recently used unchanged blocks, a quarter of the
// cache at a time so that finding them is paid once for many blocks. Changed blocks stay
// (never a write in the middle of a change: it would catch a block half changed); Trim
// writes them once the change is complete.
void TPxBlocks::MakeRoom(std::vector<uint8_t>* reuse) {
    if (m_cache.size() < m_cacheBlocks) return;
    std::vector<std::list<TCached>::iterator> clean;
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
        if (!it->Dirty) clean.push_back(it);
    const size_t drop = std::min(clean.size(), m_cache.size() - m_cacheBlocks * 3 / 4);
    if (drop == 0) return;
    std::nth_element(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(drop - 1), clean.end(),
                     [this](const auto& a, const auto& b) { return m_used[a->Number] < m_used[b->Number]; });
    for (size_t i = 0; i < drop; ++i) {
        if (reuse && reuse->empty()) {
            *reuse = std::move(clean[i]->Data);  // saves allocating the next block
            clean[i]->Data.clear();
        }
        Forget(clean[i]);
    }
}

// Called when a change is complete: when changed blocks crowd the cache, writes everything.
void TPxBlocks::Trim() {
    if (m_cache.size() <= m_cacheBlocks) return;
    Flush(false);
    MakeRoom();
}

std::vector<uint8_t>& TPxBlocks::Edit(uint16_t number) {
    TCached& c = Cached(number);
    if (!c.Dirty) ++m_dirtyBlocks;
    c.Dirty = true;
    m_headerDirty = true;  // every change is announced by the change counter
    return c.Data;
}

bool TPxBlocks::IsFresh(uint16_t number) const {
    return number < m_where.size() && m_where[number] != m_cache.end() && m_where[number]->Fresh;
}

const uint8_t* TPxBlocks::Record(TPxSlot at) {
    m_lastBlock = at.Block;
    return Bytes(m_map[at.Block].Number) + kPxBlockHead + static_cast<size_t>(at.Slot) * static_cast<size_t>(m_header.RecordSize());
}

void TPxBlocks::Overwrite(TPxSlot at, const uint8_t* record) {
    std::vector<uint8_t>& b = Edit(m_map[at.Block].Number);
    const size_t rs = static_cast<size_t>(m_header.RecordSize());
    std::memcpy(b.data() + kPxBlockHead + static_cast<size_t>(at.Slot) * rs, record, rs);
    Trim();
}

void TPxBlocks::SetLinks(uint16_t number, int next, int prev) {
    std::vector<uint8_t>& b = Edit(number);
    if (next >= 0) PutLE16(b.data(), next);
    if (prev >= 0) PutLE16(b.data() + 2, prev);
}

// A block to fill, empty and unlinked: one unlinked earlier, else a new one at the end of the
// file. Either way Flush writes it before any block that links to it.
uint16_t TPxBlocks::NewBlock() {
    uint16_t n = 0;
    if (!m_spare.empty()) {
        n = m_spare.back();
        m_spare.pop_back();
    } else {
        const int next = m_header.FileBlocks() + 1;
        if (next > 0xFFFF) m_file.Fail(kErrValueOutOfRange, "table is full");
        n = static_cast<uint16_t>(next);
        m_header.Set16(pxh::kFileBlocks, n);
        m_header.Set16(pxh::kUsedBlocks, n);
        m_header.Set16(pxh::kMaxBlocks, n);
        m_seen.resize(static_cast<size_t>(n) + 1, false);
    }
    if (const auto old = Find(n); old != m_cache.end()) Forget(old);
    MakeRoom();
    std::vector<uint8_t> empty(static_cast<size_t>(m_header.BlockSize()), 0);
    PutLE16(empty.data() + 4, -m_header.RecordSize());
    m_cache.push_front({n, std::move(empty), true, true});
    Remember(n);
    ++m_dirtyBlocks;
    m_headerDirty = true;
    return n;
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
        const int rs = m_header.RecordSize();
        const std::vector<uint8_t>& peek = Block(static_cast<uint16_t>(lastNumber));
        const int count = static_cast<int16_t>(GetLE16(peek.data() + 4)) / rs + 1;
        if (count < m_header.RecordsPerBlock() && GetLE16(peek.data()) == 0) {
            std::vector<uint8_t>& b = Edit(static_cast<uint16_t>(lastNumber));
            std::memcpy(b.data() + kPxBlockHead + static_cast<size_t>(count) * static_cast<size_t>(rs), record, static_cast<size_t>(rs));
            PutLE16(b.data() + 4, count * rs);
            m_header.Set32(pxh::kNumRecords, m_header.NumRecords() + 1);
            Trim();
            return {0, -1};
        }
        WalkAll();
        return Append(record);
    }
    // An empty chain: the first block.
    const uint16_t fresh = NewBlock();
    std::vector<uint8_t>& b = Edit(fresh);
    std::memcpy(b.data() + kPxBlockHead, record, static_cast<size_t>(m_header.RecordSize()));
    PutLE16(b.data() + 4, 0);
    m_header.Set16(pxh::kFirstBlock, fresh);
    m_header.Set16(pxh::kLastBlock, fresh);
    m_header.Set32(pxh::kNumRecords, m_header.NumRecords() + 1);
    m_map.push_back({fresh, 1, 0});
    m_records = 1;
    m_seen[fresh] = true;
    m_complete = true;
    Trim();
    return {0, 0};
}

TPxSlot TPxBlocks::Insert(TPxSlot at, const uint8_t* record) {
    if (m_map[at.Block].Count >= m_header.RecordsPerBlock()) return Insert(Split(at), record);
    TPxBlockRef& ref = m_map[at.Block];
    const size_t rs = static_cast<size_t>(m_header.RecordSize());
    std::vector<uint8_t>& b = Edit(ref.Number);
    uint8_t* slot = b.data() + kPxBlockHead + static_cast<size_t>(at.Slot) * rs;
    std::memmove(slot + rs, slot, static_cast<size_t>(ref.Count - at.Slot) * rs);
    std::memcpy(slot, record, rs);
    ++ref.Count;
    ++m_records;
    PutLE16(b.data() + 4, (ref.Count - 1) * static_cast<int>(rs));
    Renumber(at.Block + 1);
    m_header.Set32(pxh::kNumRecords, m_header.NumRecords() + 1);
    Trim();
    return at;
}

// Links a new block after a full one and moves the upper half into it (nothing when the insert
// goes past the block's end, so appends fill whole blocks); returns where the insert goes now.
TPxSlot TPxBlocks::Split(TPxSlot at) {
    std::vector<uint8_t>& b = Edit(m_map[at.Block].Number);
    const uint16_t fresh = NewBlock();
    std::vector<uint8_t>& nb = Edit(fresh);
    TPxBlockRef& ref = m_map[at.Block];
    const size_t rs = static_cast<size_t>(m_header.RecordSize());
    const int half = at.Slot == ref.Count ? ref.Count : ref.Count / 2;
    const int moved = ref.Count - half;
    const uint16_t next = GetLE16(b.data());
    PutLE16(nb.data(), next);
    PutLE16(nb.data() + 2, ref.Number);
    PutLE16(nb.data() + 4, (moved - 1) * static_cast<int>(rs));
    std::memcpy(nb.data() + kPxBlockHead, b.data() + kPxBlockHead + static_cast<size_t>(half) * rs, static_cast<size_t>(moved) * rs);
    PutLE16(b.data(), fresh);
    PutLE16(b.data() + 4, (half - 1) * static_cast<int>(rs));
    if (next != 0) SetLinks(next, -1, fresh);
    if (m_header.LastBlock() == ref.Number) m_header.Set16(pxh::kLastBlock, fresh);
    ref.Count = half;
    m_map.insert(m_map.begin() + static_cast<std::ptrdiff_t>(at.Block) + 1, TPxBlockRef{fresh, moved, 0});
    m_seen[fresh] = true;
    Renumber(at.Block + 1);
    if (moved > 0 && at.Slot <= half) return at;
    return {at.Block + 1, at.Slot - half};
}

void TPxBlocks::Remove(TPxSlot at) {
    if (at.Block >= m_map.size() || at.Slot < 0 || at.Slot >= m_map[at.Block].Count)
        throw EDBEngineError(kErrCorruptFile, m_file.Path() + ": no record to remove there");
    TPxBlockRef& ref = m_map[at.Block];
    const size_t rs = static_cast<size_t>(m_header.RecordSize());
    m_header.Set32(pxh::kNumRecords, m_header.NumRecords() - 1);
    --m_records;
    if (ref.Count == 1) {
        Unlink(at.Block);
        return;
    }
    std::vector<uint8_t>& b = Edit(ref.Number);
    uint8_t* slot = b.data() + kPxBlockHead + static_cast<size_t>(at.Slot) * rs;
    std::memmove(slot, slot + rs, static_cast<size_t>(ref.Count - at.Slot - 1) * rs);
    std::memset(b.data() + kPxBlockHead + static_cast<size_t>(ref.Count - 1) * rs, 0, rs);
    --ref.Count;
    PutLE16(b.data() + 4, (ref.Count - 1) * static_cast<int>(rs));
    Renumber(at.Block + 1);
    Trim();
}

// Takes a block whose last record goes out of the chain and keeps it for the next new block.
// Its neighbours' links and the header are written at once, so the block is free on disk
// before anything reuses it; the block itself keeps its old bytes until then.
void TPxBlocks::Unlink(size_t index) {
    const uint16_t n = m_map[index].Number;
    const std::vector<uint8_t>& b = Block(n);
    const uint16_t next = GetLE16(b.data());
    const uint16_t prev = GetLE16(b.data() + 2);
    if (prev != 0) SetLinks(prev, next, -1);
    else m_header.Set16(pxh::kFirstBlock, next);
    if (next != 0) SetLinks(next, -1, prev);
    else m_header.Set16(pxh::kLastBlock, prev);
    // Its unwritten changes no longer matter, unless it is new: the header counts it, so it
    // is written all the same.
    if (const auto it = Find(n); it != m_cache.end() && !it->Fresh) {
        if (it->Dirty) --m_dirtyBlocks;
        Forget(it);
    }
    m_map.erase(m_map.begin() + static_cast<std::ptrdiff_t>(index));
    Renumber(index);
    m_headerDirty = true;
    Flush(false);
    if (const auto it = Find(n); it != m_cache.end()) Forget(it);
    m_spare.push_back(n);
}

// The write order (docs/formats/paradox.md, "Write order"): first the new blocks, which
// nothing on disk links to; then a header that knows of them but claims no more records than
// the blocks on disk hold; then the changed blocks; then the header as it is.
void TPxBlocks::Flush(bool durable) {
    if (Dirty()) {
        WriteBlocks(true);
        std::vector<uint8_t> safe = m_written;
        for (size_t off : {pxh::kFileBlocks, pxh::kUsedBlocks, pxh::kMaxBlocks})
            PutLE16(safe, off, std::max<uint32_t>(GetLE16(safe, off), m_header.Get16(static_cast<int>(off))));
        PutLE32(safe, pxh::kNumRecords, std::min(GetLE32(safe, pxh::kNumRecords), m_header.NumRecords()));
        // First and last block move to blocks already on disk at once (an unlinked end).
        for (int off : {pxh::kFirstBlock, pxh::kLastBlock})
            if (!IsFresh(static_cast<uint16_t>(m_header.Get16(off)))) PutLE16(safe, static_cast<size_t>(off), m_header.Get16(off));
        if (safe != m_written) WriteHeaderBytes(safe.data());
        WriteBlocks(false);
        if (durable) m_file.Sync();
        ++m_header.Raw[pxh::kChangeCount1];
        WriteHeaderBytes(m_header.Raw.data());
        m_headerDirty = false;
        m_unsynced = true;
    }
    if (durable && m_unsynced) {
        m_file.Sync();
        m_unsynced = false;
    }
}

// Writes the changed blocks that are new (`fresh`) or the others, in block order; blocks
// that follow each other in the file go out in one write (up to 1 MB).
void TPxBlocks::WriteBlocks(bool fresh) {
    std::vector<TCached*> out;
    for (auto& c : m_cache)
        if (c.Dirty && c.Fresh == fresh) out.push_back(&c);
    std::sort(out.begin(), out.end(), [](const TCached* a, const TCached* b) { return a->Number < b->Number; });
    const size_t bs = static_cast<size_t>(m_header.BlockSize());
    const size_t most = std::max<size_t>(1, (size_t{1} << 20) / bs);
    std::vector<uint8_t> run;
    for (size_t first = 0; first < out.size();) {
        size_t end = first + 1;
        while (end < out.size() && end - first < most && out[end]->Number == out[end - 1]->Number + 1) ++end;
        if (end - first == 1) {
            m_file.WriteAt(Offset(out[first]->Number), out[first]->Data.data(), bs);
        } else {
            run.resize((end - first) * bs);
            for (size_t i = first; i < end; ++i) std::memcpy(run.data() + (i - first) * bs, out[i]->Data.data(), bs);
            m_file.WriteAt(Offset(out[first]->Number), run.data(), run.size());
        }
        for (size_t i = first; i < end; ++i) {
            out[i]->Dirty = out[i]->Fresh = false;
            --m_dirtyBlocks;
        }
        first = end;
    }
}

void TPxBlocks::WriteHeaderBytes(const uint8_t* common) {
    m_file.WriteAt(0, common, pxh::kCommonSize);
    m_written.assign(common, common + pxh::kCommonSize);
}

TPxBlockWriter::TPxBlockWriter(TPxFile& file, uint64_t headerSize, size_t blockSize, size_t recordSize)
    : m_file(file),
      m_headerSize(headerSize),
      m_blockSize(blockSize),
      m_recordSize(recordSize),
      m_piece(std::max<size_t>(1, (size_t{1} << 20) / blockSize) * blockSize) {}

uint8_t* TPxBlockWriter::Records() {
    uint8_t* block = m_piece.data() + m_filled;
    std::fill(block, block + m_blockSize, 0);
    ++m_blocks;
    return block + kPxBlockHead;
}

void TPxBlockWriter::Done(size_t count, bool last) {
    uint8_t* block = m_piece.data() + m_filled;
    PutLE16(block, last ? 0 : static_cast<int>(m_blocks + 1));
    PutLE16(block + 2, static_cast<int>(m_blocks - 1));
    PutLE16(block + 4, static_cast<int>((count - 1) * m_recordSize));
    m_filled += m_blockSize;
    if (m_filled == m_piece.size() || last) {
        m_file.WriteAt(m_headerSize + m_blocks * m_blockSize - m_filled, m_piece.data(), m_filled);
        m_filled = 0;
    }
}

}  // namespace korvex
