// Reading and writing dates and times as text in a given date format (see FieldText.h for
// the format letters). Used by the field text forms; answers nullopt for text that is not
// a valid date or time instead of throwing, so callers can name the field in the error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

std::string FormatDate(int32_t days, std::string_view format);
std::string FormatTime(int32_t msecs);

// Day, month and year in the order the format gives them, as numbers separated by any
// non-digits; a year of one or two digits means 1950-2049.
std::optional<int32_t> ParseDate(std::string_view text, std::string_view format);
// "h:mm", "h:mm:ss" or "h:mm:ss.zzz".
std::optional<int32_t> ParseTime(std::string_view text);

}  // namespace korvex
