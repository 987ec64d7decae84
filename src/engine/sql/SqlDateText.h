// How dates and times look inside SQL: ISO text that sorts and compares as the value does
// ("2024-03-01", "08:30:00", "2024-03-01 08:30:00", milliseconds as ".250" only when not
// zero), and the readers of the date and time literals users write in the engine's local SQL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

std::string IsoDate(int32_t days);
std::string IsoTime(int32_t msecs);
std::string IsoTimestamp(int64_t msecs);

// "yyyy-mm-dd", "m/d/yyyy" (the local SQL form) and "d.m.yyyy"; a one- or two-digit year
// means 1950-2049. nullopt for anything else or an impossible date.
std::optional<int32_t> ParseSqlDate(std::string_view text);
// "h:mm", "h:mm:ss", "h:mm:ss.fff", each optionally followed by " AM" or " PM".
std::optional<int32_t> ParseSqlTime(std::string_view text);
// A date, optionally followed by a blank or "T" and a time.
std::optional<int64_t> ParseSqlTimestamp(std::string_view text);

}  // namespace korvex
