#include "engine/DateUtil.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(DateUtil, KnownDayNumbers) {
    struct Case { int y, m, d; int32_t days; };
    // 0001-01-01 is day 1; 1900-01-01 is day 693596 and 2000-01-01 day 730120 in this count.
    const Case cases[] = {{1, 1, 1, 1}, {1, 12, 31, 365}, {2, 1, 1, 366},
                          {1900, 1, 1, 693596}, {2000, 1, 1, 730120}, {2000, 3, 1, 730180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y * 10000 + c.m * 100 + c.d);
        EXPECT_EQ(DaysFromCivil(c.y, c.m, c.d), c.days);
        const TCivilDate back = CivilFromDays(c.days);
        EXPECT_EQ(back.Year, c.y);
        EXPECT_EQ(back.Month, c.m);
        EXPECT_EQ(back.Day, c.d);
    }
}

TEST(DateUtil, RoundTripsEveryDayOfFourCenturies) {
    for (int32_t days = DaysFromCivil(1800, 1, 1); days < DaysFromCivil(2200, 1, 1); ++days) {
        const TCivilDate c = CivilFromDays(days);
        ASSERT_TRUE(IsValidDate(c.Year, c.Month, c.Day));
        ASSERT_EQ(DaysFromCivil(c.Year, c.Month, c.Day), days);
    }
}

TEST(DateUtil, RejectsImpossibleDates) {
    EXPECT_FALSE(IsValidDate(1900, 2, 29));
    EXPECT_TRUE(IsValidDate(2000, 2, 29));
    EXPECT_FALSE(IsValidDate(2023, 4, 31));
    EXPECT_FALSE(IsValidDate(0, 1, 1));
    EXPECT_FALSE(IsValidDate(2023, 13, 1));
}

}  // namespace
}  // namespace korvex
