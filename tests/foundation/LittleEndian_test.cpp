#include "foundation/LittleEndian.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex {
namespace {

// Bytes as stored, the value they read as, and the value written that gives them (a negative
// int keeps its low bits, as the block heads store -record size).
struct TLeCase {
    std::vector<uint8_t> Bytes;
    uint32_t Read;
    int64_t Written;
};

TEST(LittleEndian, ReadsAndWritesSixteenBits) {
    const TLeCase cases[] = {
        {{0x00, 0x00}, 0, 0},
        {{0x34, 0x12}, 0x1234, 0x1234},
        {{0xFF, 0x00}, 0x00FF, 0xFF},        // a top bit in the low byte stays in it
        {{0x00, 0x80}, 0x8000, 0x8000},
        {{0xFF, 0xFF}, 0xFFFF, -1},
        {{0xD6, 0xFF}, 0xFFD6, -42},
        {{0x78, 0x56}, 0x5678, 0x12345678},  // only the low bits are written
    };
    for (const TLeCase& c : cases) {
        SCOPED_TRACE(c.Read);
        EXPECT_EQ(GetLE16(c.Bytes.data()), c.Read);
        const std::string chars(c.Bytes.begin(), c.Bytes.end());  // char may be signed
        EXPECT_EQ(GetLE16(chars, 0), c.Read);
        std::vector<uint8_t> out(3, 0xAA);
        PutLE16(out, 1, static_cast<uint32_t>(c.Written));
        EXPECT_EQ(out, (std::vector<uint8_t>{0xAA, c.Bytes[0], c.Bytes[1]}));
    }
}

TEST(LittleEndian, ReadsAndWritesThirtyTwoBits) {
    const TLeCase cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0, 0},
        {{0x78, 0x56, 0x34, 0x12}, 0x12345678, 0x12345678},
        {{0x80, 0x80, 0x80, 0x80}, 0x80808080, 0x80808080},
        {{0x00, 0x00, 0x00, 0x80}, 0x80000000, INT32_MIN},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, -1},
        {{0x00, 0xFF, 0x00, 0xFF}, 0xFF00FF00, 0xFF00FF00},
    };
    for (const TLeCase& c : cases) {
        SCOPED_TRACE(c.Read);
        EXPECT_EQ(GetLE32(c.Bytes.data()), c.Read);
        EXPECT_EQ(static_cast<int32_t>(GetLE32(c.Bytes.data())), static_cast<int32_t>(c.Written));
        const std::string chars(c.Bytes.begin(), c.Bytes.end());
        EXPECT_EQ(GetLE32(chars.data()), c.Read);
        std::string out(6, 'x');
        PutLE32(out, 1, static_cast<uint32_t>(c.Written));
        EXPECT_EQ(out, "x" + chars + "x");
    }
}

}  // namespace
}  // namespace korvex
