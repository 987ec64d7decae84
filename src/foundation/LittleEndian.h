// Little-endian integers in file bytes: the header and block fields of the table, index and
// memo files. Readers take a pointer to the first byte, or a byte container and an offset;
// writers store the low bits of the value. Bounds are the caller's.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace korvex {

template <class B>
concept FileByte = sizeof(B) == 1 && std::integral<B>;

template <FileByte B>
constexpr uint16_t GetLE16(const B* p) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
}

template <FileByte B>
constexpr uint32_t GetLE32(const B* p) {
    return uint32_t{GetLE16(p)} | uint32_t{GetLE16(p + 2)} << 16;
}

template <FileByte B>
constexpr void PutLE16(B* p, uint32_t v) {
    p[0] = static_cast<B>(v & 0xFF);
    p[1] = static_cast<B>((v >> 8) & 0xFF);
}

template <FileByte B>
constexpr void PutLE32(B* p, uint32_t v) {
    PutLE16(p, v);
    PutLE16(p + 2, v >> 16);
}

// The same at an offset into a string or vector of bytes.
template <class Bytes>
constexpr uint16_t GetLE16(const Bytes& b, size_t at) { return GetLE16(b.data() + at); }
template <class Bytes>
constexpr uint32_t GetLE32(const Bytes& b, size_t at) { return GetLE32(b.data() + at); }
template <class Bytes>
constexpr void PutLE16(Bytes& b, size_t at, uint32_t v) { PutLE16(b.data() + at, v); }
template <class Bytes>
constexpr void PutLE32(Bytes& b, size_t at, uint32_t v) { PutLE32(b.data() + at, v); }

}  // namespace korvex
