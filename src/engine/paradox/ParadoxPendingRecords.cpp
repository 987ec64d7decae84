#include "engine/paradox/ParadoxPendingRecords.h"

#include <cstring>
#include <utility>

namespace korvex {

namespace {

// Entries per chunk before it splits: a chunk stays small enough that inserting into it moves
// little, and the chunks few enough that their first keys stay in the processor's caches.
constexpr size_t kChunkEntries = 256;

}  // namespace

TPxPendingRecords::TPxPendingRecords(size_t recordSize, size_t keyBytes, TPxKeyOrder order)
    : m_recordSize(recordSize), m_keyBytes(keyBytes), m_order(std::move(order)), m_bytewise(m_order.Bytewise()) {}

int TPxPendingRecords::Compare(const uint8_t* a, const uint8_t* b) const {
    return m_bytewise ? std::memcmp(a, b, m_keyBytes) : m_order.Compare(a, b, m_keyBytes);
}

size_t TPxPendingRecords::ChunkOf(const uint8_t* key) const {
    size_t lo = 0, hi = m_chunks.size();  // the first chunk whose first key is above the key
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (Compare(key, m_firsts.data() + mid * m_keyBytes) < 0) hi = mid;
        else lo = mid + 1;
    }
    return lo > 0 ? lo - 1 : 0;
}

size_t TPxPendingRecords::SlotIn(const std::vector<uint8_t>& chunk, const uint8_t* key, bool& found) const {
    const size_t size = EntryBytes();
    size_t lo = 0, hi = chunk.size() / size;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (Compare(chunk.data() + mid * size, key) < 0) lo = mid + 1;
        else hi = mid;
    }
    found = lo < chunk.size() / size && Compare(chunk.data() + lo * size, key) == 0;
    return lo;
}

int64_t TPxPendingRecords::Before(size_t chunk) const {
    int64_t sum = 0;
    for (size_t i = chunk; i > 0; i &= i - 1) sum += m_counts[i - 1];
    return sum;
}

void TPxPendingRecords::Grow(size_t chunk, int by) {
    for (size_t i = chunk + 1; i <= m_counts.size(); i += i & (~i + 1)) m_counts[i - 1] += by;
}

void TPxPendingRecords::RebuildCounts() {
    m_counts.assign(m_chunks.size(), 0);
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        m_counts[i] += static_cast<int64_t>(m_chunks[i].size() / EntryBytes());
        const size_t parent = (i + 1) + ((i + 1) & (~(i + 1) + 1));
        if (parent <= m_counts.size()) m_counts[parent - 1] += m_counts[i];
    }
}

int64_t TPxPendingRecords::Rank(const uint8_t* key, bool& found) const {
    found = false;
    if (m_chunks.empty()) return 0;
    const size_t chunk = ChunkOf(key);
    return Before(chunk) + static_cast<int64_t>(SlotIn(m_chunks[chunk], key, found));
}

int64_t TPxPendingRecords::Add(const uint8_t* record) {
    const size_t size = EntryBytes();
    const uint32_t number = static_cast<uint32_t>(m_count);
    if (m_chunks.empty()) {
        m_chunks.emplace_back();
        m_firsts.assign(record, record + m_keyBytes);
        RebuildCounts();
    }
    const size_t chunk = ChunkOf(record);
    bool found = false;
    std::vector<uint8_t>& entries = m_chunks[chunk];
    const size_t slot = SlotIn(entries, record, found);
    if (found) return -1;
    const int64_t rank = Before(chunk) + static_cast<int64_t>(slot);
    m_records.insert(m_records.end(), record, record + m_recordSize);
    uint8_t* entry = &*entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(slot * size), size, uint8_t{0});
    std::memcpy(entry, record, m_keyBytes);
    std::memcpy(entry + m_keyBytes, &number, sizeof number);
    if (slot == 0) std::memcpy(m_firsts.data() + chunk * m_keyBytes, record, m_keyBytes);
    ++m_count;
    Grow(chunk, 1);
    if (entries.size() / size > kChunkEntries) Split(chunk);
    return rank;
}

// The upper half of a full chunk becomes a chunk of its own after it.
void TPxPendingRecords::Split(size_t chunk) {
    const size_t size = EntryBytes();
    std::vector<uint8_t>& full = m_chunks[chunk];
    const size_t keep = full.size() / size / 2 * size;
    std::vector<uint8_t> upper(full.begin() + static_cast<std::ptrdiff_t>(keep), full.end());
    full.resize(keep);
    const auto at = static_cast<std::ptrdiff_t>((chunk + 1) * m_keyBytes);
    m_firsts.insert(m_firsts.begin() + at, upper.begin(), upper.begin() + static_cast<std::ptrdiff_t>(m_keyBytes));
    m_chunks.insert(m_chunks.begin() + static_cast<std::ptrdiff_t>(chunk + 1), std::move(upper));
    RebuildCounts();
}

void TPxPendingRecords::Clear() {
    m_records = {};
    m_chunks = {};
    m_firsts = {};
    m_counts = {};
    m_count = 0;
}

std::vector<uint32_t> TPxPendingRecords::InOrder() const {
    std::vector<uint32_t> numbers;
    numbers.reserve(m_count);
    const size_t size = EntryBytes();
    for (const auto& chunk : m_chunks)
        for (size_t at = m_keyBytes; at < chunk.size(); at += size) {
            uint32_t number = 0;
            std::memcpy(&number, chunk.data() + at, sizeof number);
            numbers.push_back(number);
        }
    return numbers;
}

}  // namespace korvex
