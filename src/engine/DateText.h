// Reading and writing dates and times as text in a given date format (see FieldText.h for
// the format letters). Used by the field text forms; answers nullopt for text that is not
// a valid date or time instead of throwing, so callers can name the field in the error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// Years outside 1-9999 are written whole with a minus sign before years up to 1 BC
// ("31.12.0000" is the day before 1 January of year 1, "01.01.-0001" a year earlier).
std::string FormatDate(int32_t days, std::string_view format);
std::string FormatTime(int32_t msecs);

// Day, month and year in the order the format gives them, as numbers separated by any
// non-digits; a year of one or two digits means 1950-2049, a minus sign right before the
// year's digits a year up to 1 BC as FormatDate writes it. Any date the engine's days hold
// reads.
std::optional<int32_t> ParseDate(std::string_view text, std::string_view format);
// "h:mm", "h:mm:ss" or "h:mm:ss.zzz".
std::optional<int32_t> ParseTime(std::string_view text);

}  // namespace korvex
