// Texts of date, time and number values in Pre-Load table items (docs/formats/preload.md,
// "Table text"): day.month.year dates, hour:minute:second[.ms] times and fixed-point numbers
// with "." whatever the locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

std::string FormatPlfDate(int32_t days);        // "05.03.2001"
std::string FormatPlfTime(int32_t msecs);       // "09:05:03" or "09:05:03.250"
std::string FormatPlfDateTime(int64_t msecs);   // date, one space, time
std::string FormatPlfNumber(double value);      // "2.0", "1.50", "1.234560"
std::optional<double> ParsePlfNumber(std::string_view text);

// A parsed date-and-time text: the date in engine days (0 when the text had no date part)
// and the time of day in milliseconds (0 when it had none).
struct TPlfDateTime {
    int32_t Days = 0;
    int32_t Msecs = 0;
    int64_t AsDateTime() const;
};
std::optional<TPlfDateTime> ParsePlfDateTime(std::string_view text);

// Spaces and control characters (codes 0..32) removed at both ends.
std::string_view TrimControls(std::string_view text);

}  // namespace korvex
