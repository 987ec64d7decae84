// TPxCollation: the order a Paradox sort order (language driver) gives Alpha values. A table
// names its sort order in its header (a code at 0x29 and the name after the field numbers);
// X files carry both too. The collations are built-in and live for the whole program: Find
// hands out pointers that never dangle, and nobody owns or frees them.
// Facts and decisions: docs/formats/paradox.md, "Sort orders".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace korvex {

namespace px_sort_orders {
struct TSortOrderData;
}

class TPxCollation {
public:
    // The sort order of that name (any letter case); a header without a name has "ascii" when
    // its code is 0. nullptr when it is not one we can reproduce.
    static const TPxCollation* Find(const std::string& name, int code);
    // "ascii", the order of new tables: byte values.
    static const TPxCollation& Ascii();

    const std::string& Name() const { return m_name; }
    int Code() const { return m_code; }
    // Whether values are in byte order, so that memcmp orders them.
    bool Bytewise() const { return m_data == nullptr; }
    // The driver's own upper case, one byte per byte value; nullptr for the byte orders,
    // which take their table's code page.
    const uint8_t* DriverUpperCase() const;
    // Compares two Alpha values of `size` bytes each (text up to the first NUL, NUL padded):
    // negative, zero or positive. Values whose bytes differ never compare equal.
    int Compare(const uint8_t* a, const uint8_t* b, size_t size) const;

    TPxCollation(std::string name, int code, const px_sort_orders::TSortOrderData* data)
        : m_name(std::move(name)), m_code(code), m_data(data) {}

private:
    int CompareWeights(const uint8_t* a, size_t aLen, const uint8_t* b, size_t bLen) const;

    std::string m_name;
    int m_code = 0;
    const px_sort_orders::TSortOrderData* m_data = nullptr;  // nullptr: byte order
};

}  // namespace korvex
