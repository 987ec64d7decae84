#include "foundation/Base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "foundation/Errors.h"
#include "foundation/Stream.h"

namespace korvex {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLinePiece = 60;  // 80 characters a line, no padding before the last line

// The 6-bit value of each byte, -1 for bytes outside the alphabet.
const std::array<int8_t, 256>& DecodeTable() {
    static const std::array<int8_t, 256> table = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
        return t;
    }();
    return table;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes, bool pad) {
    const size_t rest = bytes.size() % 3;
    if (rest != 0 && !pad) throw Exception("Base64 rounding error!");
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto byteAt = [&](size_t i) -> uint32_t {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
    };
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t group = byteAt(i) << 16 | byteAt(i + 1) << 8 | byteAt(i + 2);
        const size_t chars = std::min<size_t>(4, (bytes.size() - i) * 4 / 3 + 1);
        for (size_t k = 0; k < chars; ++k) out += kAlphabet[(group >> (18 - 6 * k)) & 0x3F];
    }
    while (out.size() % 4 != 0) out += '=';
    return out;
}

std::string DecodeBase64(std::string_view text) {
    const auto& table = DecodeTable();
    std::string out;
    out.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int bitCount = 0;
    for (char c : text) {
        if (c == '\0' || c == '=') break;
        const int value = table[static_cast<unsigned char>(c)];
        if (value < 0) continue;  // line breaks, blanks and strays
        bits = (bits << 6 | static_cast<uint32_t>(value)) & 0xFFFFFF;
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out += static_cast<char>((bits >> bitCount) & 0xFF);
        }
    }
    return out;
}

void DecodeToStream(std::string_view text, TStream& stream) {
    const std::string bytes = DecodeBase64(text);
    stream.WriteBuffer(bytes.data(), bytes.size());
}

void EncodeStreamToLines(TStream& stream, std::vector<std::string>& lines) {
    char piece[kLinePiece];
    for (;;) {
        // Fill the whole piece even from a stream that answers in smaller reads: padding may
        // only come at the very end.
        size_t got = 0;
        while (got < sizeof piece) {
            const size_t more = stream.Read(piece + got, sizeof piece - got);
            if (more == 0) break;
            got += more;
        }
        if (got == 0) return;
        lines.push_back(EncodeBase64(std::string_view(piece, got), true));
        if (got < sizeof piece) return;
    }
}

}  // namespace korvex
