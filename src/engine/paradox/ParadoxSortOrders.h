// The built-in weights of the Paradox sort orders behind TPxCollation: per sort order its name,
// header code and code page, and per byte value its weights and upper case. ParadoxSortOrders.cpp is generated
// by scripts/gen_px_sort_orders.py from scripts/paradox_sort_orders.txt and committed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex::px_sort_orders {

// Set in a byte's weight when the byte may begin a pair that sorts as one letter.
inline constexpr uint32_t kBeginsPair = 1u << 23;

// Two bytes that sort as one letter (Spanish "ch") and their weight.
struct TPair {
    uint8_t first;
    uint8_t second;
    uint32_t weight;  // primary | secondary << 8 | tertiary << 16
};

struct TSortOrderData {
    const char* name;   // as table headers store it: "ANSIINTL", "intl", ...
    uint8_t code;       // header byte 0x29
    int codePage;
    // Per byte: primary | secondary << 8 | tertiary << 16 | expansion << 24, where expansion
    // is the byte whose weights follow this byte's own (0: none); and kBeginsPair.
    uint32_t weights[256];
    int pairCount;
    TPair pairs[32];
    // Per byte: its upper case by the driver's own table (case-insensitive indexes fold with it).
    uint8_t upper[256];
};

extern const TSortOrderData kSortOrders[];
extern const size_t kSortOrderCount;

}  // namespace korvex::px_sort_orders
