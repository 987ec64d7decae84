#include "grid/RowWindow.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(RowWindow, ReadsOnlyTheRowsShown) {
    std::vector<int64_t> reads;
    TRowWindow window([&](int64_t pos, TRecord& out) {
        reads.push_back(pos);
        out = {TValue::Integer(pos)};
    });
    window.Place(0, 10, 1'000'000);
    EXPECT_EQ(window.Rows(), 10);
    EXPECT_EQ(window.Row(3)[0].AsInteger(), 3);
    EXPECT_EQ(window.Row(3)[0].AsInteger(), 3);  // read once
    EXPECT_EQ(reads.size(), 1u);

    window.Follow(999'999);  // the last record: the window ends there
    EXPECT_EQ(window.Top(), 999'990);
    EXPECT_EQ(window.Row(9)[0].AsInteger(), 999'999);
    window.Follow(5);
    EXPECT_EQ(window.Top(), 5);
    window.Follow(9);  // inside: no move
    EXPECT_EQ(window.Top(), 5);
}

TEST(RowWindow, StaysInsideShortAndShrinkingTables) {
    struct TCase {
        int64_t top;
        int size;
        int64_t count;
        int64_t expectedTop;
        int expectedRows;
    };
    const TCase cases[] = {
        {0, 10, 3, 0, 3},    {50, 10, 20, 10, 10}, {-4, 10, 20, 0, 10},
        {0, 10, 0, 0, 0},    {0, 0, 20, 0, 0},     {15, 10, 20, 10, 10},
    };
    for (const auto& c : cases) {
        TRowWindow window([](int64_t, TRecord& out) { out = {}; });
        window.Place(c.top, c.size, c.count);
        EXPECT_EQ(window.Top(), c.expectedTop) << c.top << "/" << c.size << "/" << c.count;
        EXPECT_EQ(window.Rows(), c.expectedRows);
    }
}

}  // namespace
}  // namespace korvex
