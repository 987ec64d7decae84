// Calendar arithmetic for engine values: proleptic Gregorian dates counted in days with
// 0001-01-01 as day 1 (the Paradox date origin), times in milliseconds since midnight.
#pragma once

#include <cstdint>

namespace korvex {

constexpr int64_t kMsecsPerDay = 86400000;

struct TCivilDate {
    int Year = 1;
    int Month = 1;
    int Day = 1;
};

// Requires: a valid calendar date (see IsValidDate).
int32_t DaysFromCivil(int year, int month, int day);
TCivilDate CivilFromDays(int32_t days);
// A calendar date of years 1-9999.
bool IsValidDate(int year, int month, int day);
// A calendar date whose day number the engine's 32-bit days hold (years below 1 counted as
// astronomers do: year 0 is 1 BC).
bool IsEngineDate(int year, int month, int day);

}  // namespace korvex
