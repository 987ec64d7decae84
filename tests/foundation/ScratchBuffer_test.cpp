// Scratch buffers: zero-filled and writable over their whole size, small (from the heap) and
// large (mapped), and handed on by a move without being given back twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "foundation/ScratchBuffer.h"

namespace korvex {
namespace {

TEST(ScratchBuffer, EverySizeIsZeroFilledAndWritable) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, (size_t{2} << 20) - 1, size_t{2} << 20, (size_t{5} << 20) + 3}) {
        TScratchBuffer buffer(size);
        ASSERT_EQ(buffer.Size(), size);
        if (size == 0) continue;
        ASSERT_NE(buffer.Data(), nullptr) << size;
        EXPECT_TRUE(std::all_of(buffer.Data(), buffer.Data() + size, [](uint8_t b) { return b == 0; })) << size;
        std::fill(buffer.Data(), buffer.Data() + size, uint8_t{0xA5});
        EXPECT_EQ(buffer.Data()[size - 1], 0xA5) << size;
    }
}

TEST(ScratchBuffer, AMoveHandsTheMemoryOn) {
    for (size_t size : {size_t{100}, size_t{3} << 20}) {
        TScratchBuffer first(size);
        first.Data()[0] = 7;
        uint8_t* data = first.Data();
        TScratchBuffer second(std::move(first));
        EXPECT_EQ(first.Data(), nullptr);
        EXPECT_EQ(second.Data(), data);
        TScratchBuffer third(10);
        third = std::move(second);
        EXPECT_EQ(third.Data(), data);
        EXPECT_EQ(third.Data()[0], 7);
        EXPECT_EQ(third.Size(), size);
    }
}

}  // namespace
}  // namespace korvex
