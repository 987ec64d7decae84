// Little helpers for the fixed-width integers of dBASE files: little-endian in headers and
// Visual FoxPro values (foundation/LittleEndian.h), big-endian in .fpt memos and dBASE 7
// values (here). Bounds are the caller's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/LittleEndian.h"

namespace korvex {

inline uint64_t GetU64BE(const char* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | static_cast<uint8_t>(p[i]);
    return v;
}
inline uint32_t GetU32BE(const char* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(p[i]);
    return v;
}
inline void PutU32BE(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}
inline void PutU64BE(char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<char>((v >> (56 - 8 * i)) & 0xFF);
}

inline std::string HexByte(uint8_t b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

}  // namespace korvex
