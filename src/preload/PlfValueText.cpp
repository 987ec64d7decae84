#include "preload/PlfValueText.h"

#include <charconv>
#include <cstdio>

#include "engine/DateUtil.h"

namespace korvex {

namespace {

std::string ZeroPadded(const char* format, int a, int b, int c, int d = -1) {
    char buf[64];
    if (d < 0) std::snprintf(buf, sizeof buf, format, a, b, c);
    else std::snprintf(buf, sizeof buf, format, a, b, c, d);
    std::string s(buf);
    for (char& ch : s)
        if (ch == ' ') ch = '0';
    return s;
}

// The part before `delimiter`; the cursor moves past it (to the end without one).
std::string_view TakeUntil(std::string_view& text, char delimiter) {
    const size_t at = text.find(delimiter);
    const std::string_view head = text.substr(0, at);
    text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
    return head;
}

std::optional<int> WholeNumber(std::string_view text) {
    text = TrimControls(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int32_t> ParseTimePart(std::string_view text) {
    const auto hour = WholeNumber(TakeUntil(text, ':'));
    const auto minute = WholeNumber(TakeUntil(text, ':'));
    const auto second = WholeNumber(TakeUntil(text, '.'));
    if (!hour || !minute || !second || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59 ||
        *second < 0 || *second > 59)
        return std::nullopt;
    auto ms = WholeNumber(text);
    if (!ms || *ms < 0 || *ms > 999) ms = 0;
    return ((*hour * 60 + *minute) * 60 + *second) * 1000 + *ms;
}

}  // namespace

std::string_view TrimControls(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
    return text;
}

std::string FormatPlfDate(int32_t days) {
    const TCivilDate d = CivilFromDays(days);
    return ZeroPadded("%2d.%2d.%4d", d.Day, d.Month, d.Year);
}

std::string FormatPlfTime(int32_t msecs) {
    const int ms = msecs % 1000;
    const int secs = msecs / 1000;
    if (ms == 0) return ZeroPadded("%2d:%2d:%2d", secs / 3600, secs / 60 % 60, secs % 60);
    return ZeroPadded("%2d:%2d:%2d.%3d", secs / 3600, secs / 60 % 60, secs % 60, ms);
}

std::string FormatPlfDateTime(int64_t msecs) {
    const auto days = static_cast<int32_t>(msecs / kMsecsPerDay);
    const auto time = static_cast<int32_t>(msecs % kMsecsPerDay);
    return FormatPlfDate(days) + " " + FormatPlfTime(time);
}

std::string FormatPlfNumber(double value) {
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    std::string s(buf, ec == std::errc() ? end : buf);
    size_t zeros = 0;
    while (zeros < s.size() && s[s.size() - 1 - zeros] == '0') ++zeros;
    if (zeros >= 2) s.resize(s.size() - zeros + 1);  // keep the first of the trailing zeros
    return s;
}

std::optional<double> ParsePlfNumber(std::string_view text) {
    text = TrimControls(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int64_t TPlfDateTime::AsDateTime() const {
    return static_cast<int64_t>(Days) * kMsecsPerDay + Msecs;
}

std::optional<TPlfDateTime> ParsePlfDateTime(std::string_view text) {
    text = TrimControls(text);
    TPlfDateTime result;
    const bool hasDate = text.substr(0, 3).find('.') != std::string_view::npos;
    if (hasDate) {
        const auto day = WholeNumber(TakeUntil(text, '.'));
        const auto month = WholeNumber(TakeUntil(text, '.'));
        const std::string_view yearText = TrimControls(TakeUntil(text, ' '));
        auto year = WholeNumber(yearText);
        if (!day || !month || !year) return std::nullopt;
        // Two-digit years are this century's; "0050" is the year 50, as the writer meant it.
        if (*year < 100 && yearText.size() <= 2) *year += 2000;
        if (!IsValidDate(*year, *month, *day)) return std::nullopt;
        result.Days = DaysFromCivil(*year, *month, *day);
        text = TrimControls(text);
    }
    if (!text.empty()) {
        const auto time = ParseTimePart(text);
        if (time) result.Msecs = *time;
        else if (!hasDate) return std::nullopt;
    } else if (!hasDate) {
        return std::nullopt;
    }
    return result;
}

}  // namespace korvex
