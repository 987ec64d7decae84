#include "engine/paradox/ParadoxKeyOrder.h"

#include <algorithm>
#include <cstring>

namespace korvex {

TPxKeyOrder::TPxKeyOrder(const std::vector<TPxField>& fields, size_t count, const TPxCollation* collation,
                         const uint8_t* fold, size_t foldFields)
    : m_collation(collation), m_fold(fold) {
    if (!collation || (collation->Bytewise() && !fold)) return;
    size_t offset = 0;
    for (size_t i = 0; i < count && i < fields.size(); ++i) {
        const size_t size = static_cast<size_t>(fields[i].Bytes);
        const bool folds = fold && i < foldFields;
        if (fields[i].Code == kPxAlpha && (folds || !collation->Bytewise())) m_alpha.push_back({offset, size, folds});
        offset += size;
    }
}

// A field cut short compares its bytes (in upper case when it folds).
int TPxKeyOrder::CompareAlpha(const TAlpha& f, const uint8_t* a, const uint8_t* b, size_t size) const {
    if (!f.Fold) return size == f.Size ? m_collation->Compare(a, b, size) : std::memcmp(a, b, size);
    uint8_t upperA[256], upperB[256];  // an Alpha field holds at most 255 bytes
    size = std::min(size, sizeof upperA);
    for (size_t i = 0; i < size; ++i) {
        upperA[i] = m_fold[a[i]];
        upperB[i] = m_fold[b[i]];
    }
    return size == f.Size ? m_collation->Compare(upperA, upperB, size) : std::memcmp(upperA, upperB, size);
}

int TPxKeyOrder::Compare(const uint8_t* a, const uint8_t* b, size_t bytes) const {
    size_t at = 0;
    for (const TAlpha& f : m_alpha) {
        if (f.Offset >= bytes) break;
        if (const int c = std::memcmp(a + at, b + at, f.Offset - at)) return c;
        const size_t size = std::min(f.Size, bytes - f.Offset);
        if (const int c = CompareAlpha(f, a + f.Offset, b + f.Offset, size)) return c;
        at = f.Offset + size;
    }
    return at < bytes ? std::memcmp(a + at, b + at, bytes - at) : 0;
}

int TPxKeyOrder::Compare(const std::string& a, const std::string& b) const {
    const size_t common = std::min(a.size(), b.size());
    if (const int c = Compare(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data()), common))
        return c;
    return (a.size() > common) - (b.size() > common);
}

uint64_t TPxKeyOrder::Hash(const uint8_t* key, size_t bytes) const {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    auto mix = [&h](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    size_t at = 0;
    for (const TAlpha& f : m_alpha) {
        if (!f.Fold) continue;
        for (; at < f.Offset && at < bytes; ++at) mix(key[at]);
        for (; at < f.Offset + f.Size && at < bytes; ++at) mix(m_fold[key[at]]);
    }
    for (; at < bytes; ++at) mix(key[at]);
    return h;
}

const TPxCollation* PxHeaderCollation(const TPxHeader& header) {
    return TPxCollation::Find(header.SortOrder, header.Raw[pxh::kSortOrder]);
}

TPxKeyOrder PxPrimaryKeyOrder(const TPxHeader& table) {
    return TPxKeyOrder(table.Fields, static_cast<size_t>(table.KeyFields()), PxHeaderCollation(table));
}

}  // namespace korvex
