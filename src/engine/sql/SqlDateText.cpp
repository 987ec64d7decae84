#include "engine/sql/SqlDateText.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "engine/DateUtil.h"

namespace korvex {

std::string IsoDate(int32_t days) {
    const TCivilDate c = CivilFromDays(days);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.Year, c.Month, c.Day);
    return buf;
}

std::string IsoTime(int32_t msecs) {
    char buf[32];
    const int ms = msecs % 1000;
    const int secs = msecs / 1000;
    if (ms != 0)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", secs / 3600, secs / 60 % 60, secs % 60, ms);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", secs / 3600, secs / 60 % 60, secs % 60);
    return buf;
}

std::string IsoTimestamp(int64_t msecs) {
    const int64_t day = msecs >= 0 ? msecs / kMsecsPerDay : (msecs - kMsecsPerDay + 1) / kMsecsPerDay;
    return IsoDate(static_cast<int32_t>(day)) + " " +
           IsoTime(static_cast<int32_t>(msecs - day * kMsecsPerDay));
}

namespace {

// Splits "12/31/2024" into its digit runs and the one separator between them.
bool DigitRuns(std::string_view text, char& sep, std::vector<std::string_view>& runs) {
    sep = 0;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i == start || i - start > 4) return false;
        runs.push_back(text.substr(start, i - start));
        if (i == text.size()) break;
        if (sep != 0 && text[i] != sep) return false;
        sep = text[i++];
        if (i == text.size()) return false;
    }
    return runs.size() == 3;
}

int ToInt(std::string_view digits) {
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

int FullYear(std::string_view digits) {
    const int y = ToInt(digits);
    if (digits.size() > 2) return y;
    return y < 50 ? 2000 + y : 1900 + y;
}

std::string_view Trim(std::string_view t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    return t;
}

}  // namespace

std::optional<int32_t> ParseSqlDate(std::string_view text) {
    char sep = 0;
    std::vector<std::string_view> runs;
    if (!DigitRuns(Trim(text), sep, runs)) return std::nullopt;
    int y = 0, m = 0, d = 0;
    if (sep == '-' && runs[0].size() == 4) {
        y = ToInt(runs[0]), m = ToInt(runs[1]), d = ToInt(runs[2]);
    } else if (sep == '/') {
        m = ToInt(runs[0]), d = ToInt(runs[1]), y = FullYear(runs[2]);
    } else if (sep == '.') {
        d = ToInt(runs[0]), m = ToInt(runs[1]), y = FullYear(runs[2]);
    } else {
        return std::nullopt;
    }
    if (!IsValidDate(y, m, d)) return std::nullopt;
    return DaysFromCivil(y, m, d);
}

namespace {

// Reads one- or two-digit number followed by an optional separator.
bool TakeNumber(std::string_view& t, int maxDigits, int& out) {
    size_t n = 0;
    while (n < t.size() && n < static_cast<size_t>(maxDigits) && std::isdigit(static_cast<unsigned char>(t[n]))) ++n;
    if (n == 0) return false;
    out = ToInt(t.substr(0, n));
    t.remove_prefix(n);
    return true;
}

bool TakeAmPm(std::string_view& t, int& hours) {
    t = Trim(t);
    if (t.empty()) return true;
    if (t.size() != 2 || std::toupper(static_cast<unsigned char>(t[1])) != 'M') return false;
    const char ap = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    if ((ap != 'A' && ap != 'P') || hours < 1 || hours > 12) return false;
    hours = hours % 12 + (ap == 'P' ? 12 : 0);
    t = {};
    return true;
}

}  // namespace

std::optional<int32_t> ParseSqlTime(std::string_view text) {
    std::string_view t = Trim(text);
    int h = 0, m = 0, s = 0, ms = 0;
    if (!TakeNumber(t, 2, h) || t.empty() || t[0] != ':') return std::nullopt;
    t.remove_prefix(1);
    if (!TakeNumber(t, 2, m)) return std::nullopt;
    if (!t.empty() && t[0] == ':') {
        t.remove_prefix(1);
        if (!TakeNumber(t, 2, s)) return std::nullopt;
        if (!t.empty() && t[0] == '.') {
            t.remove_prefix(1);
            const size_t digits = t.size();
            if (!TakeNumber(t, 3, ms)) return std::nullopt;
            for (size_t k = digits - t.size(); k < 3; ++k) ms *= 10;
        }
    }
    if (!TakeAmPm(t, h) || h > 23 || m > 59 || s > 59) return std::nullopt;
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

std::optional<int64_t> ParseSqlTimestamp(std::string_view text) {
    const std::string_view t = Trim(text);
    const size_t split = t.find_first_of(" T");
    const auto days = ParseSqlDate(t.substr(0, split));
    if (!days) return std::nullopt;
    int32_t msecs = 0;
    if (split != std::string_view::npos) {
        const auto time = ParseSqlTime(t.substr(split + 1));
        if (!time) return std::nullopt;
        msecs = *time;
    }
    return *days * kMsecsPerDay + msecs;
}

}  // namespace korvex
