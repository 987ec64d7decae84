// TPxKeyOrder: the order of Paradox keys, the leading fields of a record or an index entry laid
// out one after the other: Alpha fields by the table's sort order (TPxCollation), in upper case
// where the key folds case, every other field by its bytes, which the record encoding makes its
// value order. A plain value holding the field layout; the collation and the upper-case table
// are built-in and never owned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/paradox/ParadoxCollation.h"
#include "engine/paradox/ParadoxHeader.h"

namespace korvex {

class TPxKeyOrder {
public:
    TPxKeyOrder() = default;  // byte order
    // The first `count` of `fields`, compared by `collation` (nullptr: bytes). The Alpha fields
    // among the first `foldFields` are compared in the upper case `fold` gives them (256
    // bytes; nullptr: as they are), and values equal in upper case are equal.
    TPxKeyOrder(const std::vector<TPxField>& fields, size_t count, const TPxCollation* collation,
                const uint8_t* fold = nullptr, size_t foldFields = 0);

    // Compares the first `bytes` bytes of two keys: negative, zero or positive. A key cut short
    // in the middle of an Alpha field compares that field's bytes (in upper case when it folds).
    int Compare(const uint8_t* a, const uint8_t* b, size_t bytes) const;
    int Compare(const std::string& a, const std::string& b) const;
    // A hash of a key's first `bytes` bytes that agrees with Compare: keys that compare equal
    // hash alike (values a sort order holds equal have equal bytes; a folding field hashes its
    // upper case).
    uint64_t Hash(const uint8_t* key, size_t bytes) const;
    bool Less(const std::string& a, const std::string& b) const { return Compare(a, b) < 0; }
    bool Bytewise() const { return m_alpha.empty(); }

private:
    struct TAlpha {
        size_t Offset;
        size_t Size;
        bool Fold;
    };
    int CompareAlpha(const TAlpha& field, const uint8_t* a, const uint8_t* b, size_t size) const;

    const TPxCollation* m_collation = nullptr;
    const uint8_t* m_fold = nullptr;
    std::vector<TAlpha> m_alpha;  // the Alpha fields to collate; empty: all bytes
};

// The collation a table or X file names in its header; nullptr when we cannot reproduce it.
const TPxCollation* PxHeaderCollation(const TPxHeader& header);
// The order of a table's primary key (its leading key fields).
TPxKeyOrder PxPrimaryKeyOrder(const TPxHeader& table);

}  // namespace korvex
