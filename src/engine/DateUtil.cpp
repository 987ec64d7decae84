#include "engine/DateUtil.h"

#include <limits>

namespace korvex {

namespace {

// Days from 1970-01-01 for a civil date (Howard Hinnant's algorithm, public domain).
int64_t DaysFromEpoch(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// 0001-01-01 counted from 1970-01-01.
const int64_t kDayOneFromEpoch = DaysFromEpoch(1, 1, 1);

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsMonthDay(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && IsMonthDay(year, month, day);
}

bool IsEngineDate(int year, int month, int day) {
    if (!IsMonthDay(year, month, day)) return false;
    const int64_t days = DaysFromEpoch(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                         kDayOneFromEpoch + 1;
    return days >= std::numeric_limits<int32_t>::min() && days <= std::numeric_limits<int32_t>::max();
}

int32_t DaysFromCivil(int year, int month, int day) {
    return static_cast<int32_t>(
        DaysFromEpoch(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        kDayOneFromEpoch + 1);
}

TCivilDate CivilFromDays(int32_t days) {
    const int64_t z = static_cast<int64_t>(days) - 1 + kDayOneFromEpoch + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return TCivilDate{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

}  // namespace korvex
