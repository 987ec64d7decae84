#include "engine/dbase/DBaseMdxKey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace korvex {

namespace {

// dbase.md "Production index", numeric keys.
constexpr int kNumericKeyLength = 12;
constexpr int kDigitBytes = 10;
constexpr uint8_t kExponentBias = 52;
constexpr uint8_t kNegative = 0x80;
constexpr int32_t kJulianOfDayZero = 1721425;  // engine day 1 = 0001-01-01 = Julian day 1721426

// Digits of |n| without leading zeros (and trailing zeros of the fraction) and the count of
// digits before the point (negative when the first digit lies further right).
void Digits(double n, std::string& digits, int& exponent) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", 10, std::fabs(n));
    std::string s = buf;
    const size_t dot = s.find('.');
    std::string whole = s.substr(0, dot), frac = s.substr(dot + 1);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    size_t lead = whole.find_first_not_of('0');
    if (lead == std::string::npos) whole.clear();
    else whole.erase(0, lead);
    exponent = static_cast<int>(whole.size());
    digits = whole + frac;
    if (whole.empty()) {
        lead = frac.find_first_not_of('0');
        if (lead == std::string::npos) {
            digits.clear();
            exponent = 0;
            return;
        }
        exponent = -static_cast<int>(lead);
        digits = frac.substr(lead);
    }
    while (!digits.empty() && digits.back() == '0' && static_cast<int>(digits.size()) > exponent) digits.pop_back();
}

std::string EncodeNumber(double n, int hint) {
    std::string key(kNumericKeyLength, '\0');
    std::string digits;
    int exponent = 0;
    Digits(n, digits, exponent);
    digits.resize(std::min<size_t>(digits.size(), 2 * kDigitBytes));
    key[0] = static_cast<char>(kExponentBias + exponent);
    const int count = std::min(31, hint > 0 ? std::max(hint, static_cast<int>(digits.size())) : static_cast<int>(digits.size()));
    key[1] = static_cast<char>((count << 2) | 0x01 | (n < 0 && !digits.empty() ? kNegative : 0));
    for (size_t i = 0; i < digits.size(); ++i) {
        const int d = digits[i] - '0';
        key[2 + i / 2] = static_cast<char>(static_cast<uint8_t>(key[2 + i / 2]) | (i % 2 == 0 ? d << 4 : d));
    }
    return key;
}

double DecodeNumber(const std::string& key) {
    if (key.size() < static_cast<size_t>(kNumericKeyLength)) return 0;
    const int exponent = static_cast<uint8_t>(key[0]) - kExponentBias;
    double value = 0;
    for (int i = 0; i < 2 * kDigitBytes; ++i) {
        const uint8_t b = static_cast<uint8_t>(key[static_cast<size_t>(2 + i / 2)]);
        const int d = i % 2 == 0 ? b >> 4 : b & 0x0F;
        if (d) value += d * std::pow(10.0, exponent - 1 - i);
    }
    return (static_cast<uint8_t>(key[1]) & kNegative) ? -value : value;
}

}  // namespace

double JulianDayOf(int32_t days) { return days == 0 ? 0.0 : static_cast<double>(days) + kJulianOfDayZero; }

std::string EncodeMdxKey(const TExprValue& value, const TMdxKeyFormat& format) {
    switch (format.Type) {
        case 'N': return EncodeNumber(value.Kind == TExprValue::TKind::Number ? value.Number : 0, format.DigitHint);
        case 'D': {
            const double jd = value.Kind == TExprValue::TKind::Date ? JulianDayOf(value.Days) : 0.0;
            std::string key(8, '\0');
            std::memcpy(key.data(), &jd, 8);  // little-endian IEEE double, as on the machines we run on
            return key;
        }
        default: {
            std::string key = value.Kind == TExprValue::TKind::Logical ? std::string(value.Logical ? "T" : "F") : value.Text;
            key.resize(static_cast<size_t>(format.Length), ' ');
            return key;
        }
    }
}

double DecodeMdxNumber(const std::string& key, char type) {
    if (type == 'N') return DecodeNumber(key);
    double d = 0;
    if (key.size() >= 8) std::memcpy(&d, key.data(), 8);
    return d;
}

int CompareMdxKeys(const std::string& a, const std::string& b, char type) {
    if (type == 'C') {
        const int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const double x = DecodeMdxNumber(a, type), y = DecodeMdxNumber(b, type);
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace korvex
