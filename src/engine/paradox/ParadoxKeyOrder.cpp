#include "engine/paradox/ParadoxKeyOrder.h"

#include <algorithm>
#include <cstring>

namespace korvex {

TPxKeyOrder::TPxKeyOrder(const std::vector<TPxField>& fields, size_t count, const TPxCollation* collation)
    : m_collation(collation) {
    if (!collation || collation->Bytewise()) return;
    size_t offset = 0;
    for (size_t i = 0; i < count && i < fields.size(); ++i) {
        const size_t size = static_cast<size_t>(fields[i].Bytes);
        if (fields[i].Code == kPxAlpha) m_alpha.push_back({offset, size});
        offset += size;
    }
}

int TPxKeyOrder::Compare(const uint8_t* a, const uint8_t* b, size_t bytes) const {
    size_t at = 0;
    for (const TAlpha& f : m_alpha) {
        if (f.Offset >= bytes) break;
        if (const int c = std::memcmp(a + at, b + at, f.Offset - at)) return c;
        const size_t size = std::min(f.Size, bytes - f.Offset);
        const int c = size == f.Size ? m_collation->Compare(a + f.Offset, b + f.Offset, size)
                                     : std::memcmp(a + f.Offset, b + f.Offset, size);
        if (c) return c;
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

const TPxCollation* PxHeaderCollation(const TPxHeader& header) {
    return TPxCollation::Find(header.SortOrder, header.Raw[pxh::kSortOrder]);
}

TPxKeyOrder PxPrimaryKeyOrder(const TPxHeader& table) {
    return TPxKeyOrder(table.Fields, static_cast<size_t>(table.KeyFields()), PxHeaderCollation(table));
}

}  // namespace korvex
