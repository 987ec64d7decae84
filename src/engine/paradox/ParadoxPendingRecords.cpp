#include "engine/paradox/ParadoxPendingRecords.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace korvex {

namespace {

// Entries per chunk and chunks per group before they split: a chunk's keys are a few cache
// lines (prefetched together), a group's first keys and counts fit in a few more.
constexpr size_t kChunkEntries = 64;
constexpr size_t kGroupChunks = 64;
// The record buffer grows by pieces of this size, never moving what it holds.
constexpr size_t kSlabBytes = size_t{8} << 20;

// The sign of memcmp for short keys, without a call.
inline int CompareBytes(const uint8_t* a, const uint8_t* b, size_t n) {
    for (; n > 0; --n, ++a, ++b)
        if (*a != *b) return *a < *b ? -1 : 1;
    return 0;
}

template <typename T>
void InsertAt(std::vector<T>& v, size_t at, T value) {
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), std::move(value));
}

}  // namespace

// One allocation, so that finding a key in it costs one trip to memory.
struct TPxPendingRecords::TChunk {
    size_t Count = 0;
    uint64_t Prefixes[kChunkEntries + 1];  // sorted with Numbers by key
    uint32_t Numbers[kChunkEntries + 1];
};

struct TPxPendingRecords::TGroup {
    std::vector<std::unique_ptr<TChunk>> Chunks;
    std::vector<uint64_t> Firsts;  // each chunk's first prefix
    std::vector<uint32_t> Counts;  // each chunk's entries
};

TPxPendingRecords::TPxPendingRecords(size_t recordSize, size_t keyBytes, TPxKeyOrder order)
    : m_recordSize(recordSize),
      m_keyBytes(keyBytes),
      m_order(std::move(order)),
      m_bytewise(m_order.Bytewise()),
      m_prefixDecides(m_bytewise && keyBytes <= 8),
      m_perSlab(std::max<size_t>(1, kSlabBytes / recordSize)) {}

TPxPendingRecords::~TPxPendingRecords() = default;

uint64_t TPxPendingRecords::Prefix(const uint8_t* key) const {
    if (!m_bytewise) return 0;
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i) prefix = (prefix << 8) | (i < m_keyBytes ? key[i] : 0);
    return prefix;
}

const uint8_t* TPxPendingRecords::Record(uint32_t number) const {
    return m_slabs[number / m_perSlab].Data() + (number % m_perSlab) * m_recordSize;
}

size_t TPxPendingRecords::Bytes() const {
    return m_slabs.size() * m_perSlab * m_recordSize + m_count * 16;
}

int TPxPendingRecords::Compare(uint64_t prefix, const uint8_t* key, uint64_t otherPrefix, const uint32_t& other) const {
    if (prefix != otherPrefix) return prefix < otherPrefix ? -1 : 1;
    if (m_prefixDecides) return 0;
    const uint8_t* record = Record(other);  // read only now: it is far away
    return m_bytewise ? CompareBytes(key, record, m_keyBytes) : m_order.Compare(key, record, m_keyBytes);
}

int64_t TPxPendingRecords::GroupsBefore(size_t group) const {
    int64_t sum = 0;
    for (size_t i = group; i > 0; i &= i - 1) sum += m_groupCounts[i - 1];
    return sum;
}

void TPxPendingRecords::RebuildCounts() {
    const size_t n = m_groups.size();
    m_groupCounts.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        for (uint32_t c : m_groups[i]->Counts) m_groupCounts[i] += c;
        const size_t parent = (i + 1) + ((i + 1) & (~(i + 1) + 1));
        if (parent <= n) m_groupCounts[parent - 1] += m_groupCounts[i];
    }
}

// Where the key is or would go: the last group and chunk whose first key is not above it,
// then the first entry in the chunk not below it.
TPxPendingRecords::TWhere TPxPendingRecords::Find(const uint8_t* key) const {
    TWhere at;
    const uint64_t prefix = Prefix(key);
    auto lastNotAbove = [&](const std::vector<uint64_t>& firsts, auto firstNumber) {
        size_t lo = 0, hi = firsts.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            const bool above = firsts[mid] != prefix ? prefix < firsts[mid] : Compare(prefix, key, firsts[mid], firstNumber(mid)) < 0;
            if (above) hi = mid;
            else lo = mid + 1;
        }
        return lo > 0 ? lo - 1 : 0;
    };
    at.Group = lastNotAbove(m_groupFirsts, [&](size_t g) -> const uint32_t& { return m_groups[g]->Chunks[0]->Numbers[0]; });
    __builtin_prefetch(m_groups[at.Group]->Chunks.data());
    const TGroup& group = *m_groups[at.Group];
    at.Chunk = lastNotAbove(group.Firsts, [&](size_t c) -> const uint32_t& { return group.Chunks[c]->Numbers[0]; });
    const TChunk& chunk = *group.Chunks[at.Chunk];
    const size_t n = chunk.Count;
    for (size_t i = 0; i < n; i += 8) __builtin_prefetch(chunk.Prefixes + i);
    for (size_t i = 0; i < n; i += 16) __builtin_prefetch(chunk.Numbers + i, 1);
    size_t lo = 0, hi = n;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (Compare(prefix, key, chunk.Prefixes[mid], chunk.Numbers[mid]) > 0) lo = mid + 1;
        else hi = mid;
    }
    at.Slot = lo;
    at.Found = lo < n && Compare(prefix, key, chunk.Prefixes[lo], chunk.Numbers[lo]) == 0;
    at.Rank = GroupsBefore(at.Group) + static_cast<int64_t>(at.Slot);
    for (size_t c = 0; c < at.Chunk; ++c) at.Rank += group.Counts[c];
    return at;
}

int64_t TPxPendingRecords::Rank(const uint8_t* record, bool& found) const {
    found = false;
    if (m_groups.empty()) return 0;
    const TWhere at = Find(record);
    found = at.Found;
    return at.Rank;
}

int64_t TPxPendingRecords::Add(const uint8_t* record) {
    const uint32_t number = static_cast<uint32_t>(m_count);
    const uint64_t prefix = Prefix(record);
    if (m_groups.empty()) {
        auto group = std::make_unique<TGroup>();
        group->Chunks.push_back(std::make_unique_for_overwrite<TChunk>());
        group->Firsts.push_back(prefix);
        group->Counts.push_back(0);
        m_groups.push_back(std::move(group));
        m_groupFirsts.push_back(prefix);
        RebuildCounts();
    }
    const TWhere at = m_count == 0 ? TWhere{} : Find(record);
    if (at.Found) return -1;
    if (m_count % m_perSlab == 0) m_slabs.emplace_back(m_perSlab * m_recordSize);
    std::memcpy(m_slabs.back().Data() + (m_count % m_perSlab) * m_recordSize, record, m_recordSize);
    TGroup& group = *m_groups[at.Group];
    TChunk& chunk = *group.Chunks[at.Chunk];
    std::copy_backward(chunk.Prefixes + at.Slot, chunk.Prefixes + chunk.Count, chunk.Prefixes + chunk.Count + 1);
    std::copy_backward(chunk.Numbers + at.Slot, chunk.Numbers + chunk.Count, chunk.Numbers + chunk.Count + 1);
    chunk.Prefixes[at.Slot] = prefix;
    chunk.Numbers[at.Slot] = number;
    ++chunk.Count;
    if (at.Slot == 0) {
        group.Firsts[at.Chunk] = prefix;
        if (at.Chunk == 0) m_groupFirsts[at.Group] = prefix;
    }
    ++group.Counts[at.Chunk];
    ++m_count;
    for (size_t i = at.Group + 1; i <= m_groupCounts.size(); i += i & (~i + 1)) ++m_groupCounts[i - 1];
    if (chunk.Count > kChunkEntries) SplitChunk(group, at.Chunk);
    if (group.Chunks.size() > kGroupChunks) SplitGroup(at.Group);
    return at.Rank;
}

// The upper half of a full chunk becomes a chunk of its own after it.
void TPxPendingRecords::SplitChunk(TGroup& group, size_t c) {
    TChunk& full = *group.Chunks[c];
    const size_t keep = full.Count / 2;
    auto upper = std::make_unique_for_overwrite<TChunk>();
    upper->Count = full.Count - keep;
    std::copy(full.Prefixes + keep, full.Prefixes + full.Count, upper->Prefixes);
    std::copy(full.Numbers + keep, full.Numbers + full.Count, upper->Numbers);
    full.Count = keep;
    group.Counts[c] = static_cast<uint32_t>(keep);
    InsertAt(group.Firsts, c + 1, upper->Prefixes[0]);
    InsertAt(group.Counts, c + 1, static_cast<uint32_t>(upper->Count));
    InsertAt(group.Chunks, c + 1, std::move(upper));
}

// The upper half of a full group's chunks become a group of their own after it.
void TPxPendingRecords::SplitGroup(size_t g) {
    TGroup& full = *m_groups[g];
    const size_t keep = full.Chunks.size() / 2;
    auto upper = std::make_unique<TGroup>();
    for (size_t c = keep; c < full.Chunks.size(); ++c) upper->Chunks.push_back(std::move(full.Chunks[c]));
    upper->Firsts.assign(full.Firsts.begin() + static_cast<std::ptrdiff_t>(keep), full.Firsts.end());
    upper->Counts.assign(full.Counts.begin() + static_cast<std::ptrdiff_t>(keep), full.Counts.end());
    full.Chunks.resize(keep);
    full.Firsts.resize(keep);
    full.Counts.resize(keep);
    InsertAt(m_groupFirsts, g + 1, upper->Firsts.front());
    InsertAt(m_groups, g + 1, std::move(upper));
    RebuildCounts();
}

void TPxPendingRecords::Clear() {
    m_slabs.clear();
    m_groups.clear();
    m_groupFirsts.clear();
    m_groupCounts.clear();
    m_count = 0;
}

std::vector<uint32_t> TPxPendingRecords::InOrder() const {
    std::vector<uint32_t> numbers;
    numbers.reserve(m_count);
    for (const auto& group : m_groups)
        for (const auto& chunk : group->Chunks) numbers.insert(numbers.end(), chunk->Numbers, chunk->Numbers + chunk->Count);
    return numbers;
}

}  // namespace korvex
