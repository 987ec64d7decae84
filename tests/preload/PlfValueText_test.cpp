#include <string>

#include <gtest/gtest.h>

#include "engine/DateUtil.h"
#include "preload/PlfValueText.h"

namespace korvex {
namespace {

TEST(PlfValueText, NumbersKeepOneTrailingZero) {
    const struct { double value; const char* text; } cases[] = {
        {2.0, "2.0"},          {1.5, "1.50"},          {1.23456, "1.234560"},
        {-0.25, "-0.250"},     {1234567.0, "1234567.0"}, {0.000001, "0.000001"},
        {10.1, "10.10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatPlfNumber(c.value), c.text);
        EXPECT_EQ(ParsePlfNumber(c.text), c.value) << c.text;
    }
    for (const char* bad : {"", "1,5", "12x", "abc"}) EXPECT_FALSE(ParsePlfNumber(bad)) << bad;
}

TEST(PlfValueText, DateAndTimeTexts) {
    const int32_t day = DaysFromCivil(2001, 3, 5);
    EXPECT_EQ(FormatPlfDate(day), "05.03.2001");
    EXPECT_EQ(FormatPlfTime((9 * 3600 + 5 * 60 + 3) * 1000), "09:05:03");
    EXPECT_EQ(FormatPlfTime((23 * 3600 + 59 * 60 + 59) * 1000 + 7), "23:59:59.007");
    EXPECT_EQ(FormatPlfDateTime(int64_t{day} * kMsecsPerDay + 32703000), "05.03.2001 09:05:03");
}

TEST(PlfValueText, ParsingDateAndTimeTexts) {
    const int32_t day = DaysFromCivil(2001, 3, 5);
    const int32_t t = 32703000;  // 09:05:03
    const struct { const char* text; bool ok; int32_t days; int32_t msecs; } cases[] = {
        {"05.03.2001 09:05:03", true, day, t},
        {" 5.3.2001\t", true, day, 0},
        {"05.03.01", true, day, 0},
        {"05.03.0050", true, DaysFromCivil(50, 3, 5), 0},
        {"09:05:03", true, 0, t},
        {"09:05:03.250", true, 0, t + 250},
        {"09:05:03.x", true, 0, t},
        {"09:05:03.1000", true, 0, t},
        {"05.03.2001 25:00:00", true, day, 0},  // a date with a bad time keeps the date
        {"31.02.2001", false, 0, 0},
        {"24:00:00", false, 0, 0},
        {"9:60:00", false, 0, 0},
        {"a.b.c", false, 0, 0},
        {"", false, 0, 0},
        {"12", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto got = ParsePlfDateTime(c.text);
        ASSERT_EQ(got.has_value(), c.ok) << c.text;
        if (!got) continue;
        EXPECT_EQ(got->Days, c.days) << c.text;
        EXPECT_EQ(got->Msecs, c.msecs) << c.text;
    }
}

}  // namespace
}  // namespace korvex
