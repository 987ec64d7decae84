#include "engine/DateText.h"

#include <cctype>
#include <charconv>
#include <vector>

#include "engine/DateUtil.h"

namespace korvex {

namespace {

struct TDateToken {
    char Letter;  // 'd', 'm', 'y', or 0 for a literal
    int Width;
    std::string Literal;
};

std::vector<TDateToken> TokenizeFormat(std::string_view format) {
    std::vector<TDateToken> tokens;
    for (size_t i = 0; i < format.size();) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        if (c == 'd' || c == 'm' || c == 'y') {
            size_t j = i;
            while (j < format.size() &&
                   std::tolower(static_cast<unsigned char>(format[j])) == c)
                ++j;
            tokens.push_back({c, static_cast<int>(j - i), {}});
            i = j;
        } else {
            if (tokens.empty() || tokens.back().Letter != 0) tokens.push_back({0, 0, {}});
            tokens.back().Literal += format[i++];
        }
    }
    return tokens;
}

void AppendNumber(std::string& out, int value, int width) {
    const std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        out.append(static_cast<size_t>(width) - digits.size(), '0');
    out += digits;
}

// Years outside 1-9999 are written whole, with at least four digits and a minus sign before
// the years up to 1 BC (year 0 is 1 BC, -1 is 2 BC), so that they read back.
void AppendYear(std::string& out, int year, int width) {
    if (year >= 1 && year <= 9999) return AppendNumber(out, width <= 2 ? year % 100 : year, width);
    if (year < 0) out += '-';
    AppendNumber(out, year < 0 ? -year : year, 4);
}

// A run of digits in a date text; a minus sign right before it (not after a digit, where
// it separates) makes it negative, which only a year may be.
struct TDateGroup {
    std::string_view Digits;
    bool Negative = false;
};

// Day and month have at most four digits, a year at most seven (the engine's days reach
// years of about 5.8 million either side of year 1).
constexpr size_t kMaxPartDigits = 4;
constexpr size_t kMaxYearDigits = 7;

bool IsDigitAt(std::string_view text, size_t i) {
    return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

// The runs of digits in `text`; nullopt when anything but digits and separators (no
// letters, no plus signs) appears, a run is too long to be a date part, or a minus sign
// stands first with no digit after it.
std::optional<std::vector<TDateGroup>> DigitGroups(std::string_view text) {
    std::vector<TDateGroup> groups;
    size_t i = 0;
    bool negative = false;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c)) {
            size_t j = i;
            while (IsDigitAt(text, j)) ++j;
            if (j - i > kMaxYearDigits) return std::nullopt;
            groups.push_back({text.substr(i, j - i), negative});
            negative = false;
            i = j;
        } else if (std::isalpha(c) || c == '+') {
            return std::nullopt;
        } else if (c == '-' && (i == 0 || !IsDigitAt(text, i - 1)) && IsDigitAt(text, i + 1)) {
            negative = true;
            ++i;
        } else if (c == '-' && groups.empty()) {
            return std::nullopt;
        } else {
            ++i;
        }
    }
    return groups;
}

int ToInt(std::string_view digits) {
    int v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return v;
}

}  // namespace

std::string FormatDate(int32_t days, std::string_view format) {
    const TCivilDate c = CivilFromDays(days);
    std::string out;
    for (const TDateToken& t : TokenizeFormat(format)) {
        switch (t.Letter) {
            case 'd': AppendNumber(out, c.Day, t.Width); break;
            case 'm': AppendNumber(out, c.Month, t.Width); break;
            case 'y': AppendYear(out, c.Year, t.Width); break;
            default: out += t.Literal;
        }
    }
    return out;
}

std::string FormatTime(int32_t msecs) {
    std::string out;
    AppendNumber(out, msecs / 3600000, 2);
    out += ':';
    AppendNumber(out, msecs / 60000 % 60, 2);
    out += ':';
    AppendNumber(out, msecs / 1000 % 60, 2);
    if (msecs % 1000 != 0) {
        out += '.';
        AppendNumber(out, msecs % 1000, 3);
    }
    return out;
}

std::optional<int32_t> ParseDate(std::string_view text, std::string_view format) {
    const auto groups = DigitGroups(text);
    if (!groups || groups->size() != 3) return std::nullopt;
    int day = 0, month = 0, year = 0;
    size_t g = 0;
    for (const TDateToken& t : TokenizeFormat(format)) {
        if (t.Letter == 0) continue;
        if (g == 3) return std::nullopt;  // a format with more than three parts
        const TDateGroup& part = (*groups)[g++];
        const int v = ToInt(part.Digits);
        if (t.Letter != 'y' && (part.Negative || part.Digits.size() > kMaxPartDigits)) return std::nullopt;
        if (t.Letter == 'd') day = v;
        else if (t.Letter == 'm') month = v;
        else if (part.Negative) year = -v;
        else year = part.Digits.size() <= 2 ? (v < 50 ? 2000 + v : 1900 + v) : v;
    }
    if (g != 3 || !IsEngineDate(year, month, day)) return std::nullopt;
    return DaysFromCivil(year, month, day);
}

std::optional<int32_t> ParseTime(std::string_view text) {
    int parts[3] = {0, 0, 0};
    int count = 0;
    int msecs = 0;
    size_t i = 0;
    while (i < text.size() && count < 3) {
        size_t j = i;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        if (j == i || j - i > 2) return std::nullopt;
        parts[count++] = ToInt(text.substr(i, j - i));
        i = j;
        if (i < text.size() && text[i] == ':' && count < 3) ++i;
        else break;
    }
    if (count == 3 && i < text.size() && text[i] == '.') {
        const std::string_view frac = text.substr(i + 1);
        if (frac.empty() || frac.size() > 3) return std::nullopt;
        for (char c : frac)
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        msecs = ToInt(frac) * (frac.size() == 1 ? 100 : frac.size() == 2 ? 10 : 1);
        i = text.size();
    }
    if (i != text.size() || count < 2) return std::nullopt;
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    return ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + msecs;
}

}  // namespace korvex
