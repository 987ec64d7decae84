#include "engine/ValueOps.h"

#include <algorithm>
#include <charconv>

namespace korvex {

namespace {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int Sign(int64_t d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

int CompareBytes(std::string_view a, std::string_view b, bool caseInsensitive) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(caseInsensitive ? UpperChar(a[i]) : a[i]);
        const auto cb = static_cast<unsigned char>(caseInsensitive ? UpperChar(b[i]) : b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return Sign(static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size()));
}

bool IsNumberKind(TValueKind k) {
    return k == TValueKind::Integer || k == TValueKind::Float || k == TValueKind::Decimal;
}

// Splits "-0012.340" into sign, integer digits without leading zeros, fraction without
// trailing zeros.
struct TDecimalParts {
    bool Negative = false;
    std::string_view Int;
    std::string_view Frac;
};

TDecimalParts SplitDecimal(std::string_view s) {
    TDecimalParts p;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        p.Negative = s[0] == '-';
        s.remove_prefix(1);
    }
    const size_t dot = s.find('.');
    p.Int = s.substr(0, dot);
    p.Frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    while (!p.Int.empty() && p.Int.front() == '0') p.Int.remove_prefix(1);
    while (!p.Frac.empty() && p.Frac.back() == '0') p.Frac.remove_suffix(1);
    if (p.Int.empty() && p.Frac.empty()) p.Negative = false;  // -0 is 0
    return p;
}

int CompareMagnitude(const TDecimalParts& a, const TDecimalParts& b) {
    if (a.Int.size() != b.Int.size()) return a.Int.size() < b.Int.size() ? -1 : 1;
    if (int c = a.Int.compare(b.Int)) return Sign(c);
    return Sign(a.Frac.compare(b.Frac));
}

double NumberOf(const TValue& v) {
    if (v.Kind() == TValueKind::Integer) return static_cast<double>(v.AsInteger());
    if (v.Kind() == TValueKind::Float) return v.AsFloat();
    double d = 0;
    const std::string& s = v.AsBytes();
    const char* first = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
    std::from_chars(first, s.data() + s.size(), d);
    return d;
}

}  // namespace

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperChar(c);
    return out;
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareBytes(a, b, true) == 0;
}

int CompareDecimalText(std::string_view a, std::string_view b) {
    const TDecimalParts pa = SplitDecimal(a);
    const TDecimalParts pb = SplitDecimal(b);
    if (pa.Negative != pb.Negative) return pa.Negative ? -1 : 1;
    const int c = CompareMagnitude(pa, pb);
    return pa.Negative ? -c : c;
}

int CompareValues(const TValue& a, const TValue& b, bool caseInsensitive) {
    if (a.IsNull() || b.IsNull()) return (a.IsNull() ? 0 : 1) - (b.IsNull() ? 0 : 1);
    const TValueKind ka = a.Kind();
    const TValueKind kb = b.Kind();
    if (ka != kb) {
        if (!IsNumberKind(ka) || !IsNumberKind(kb))
            return ka < kb ? -1 : 1;
        const double da = NumberOf(a);
        const double db = NumberOf(b);
        return da < db ? -1 : (da > db ? 1 : 0);
    }
    switch (ka) {
        case TValueKind::Float:
            return a.AsFloat() < b.AsFloat() ? -1 : (a.AsFloat() > b.AsFloat() ? 1 : 0);
        case TValueKind::Decimal:
            return CompareDecimalText(a.AsBytes(), b.AsBytes());
        case TValueKind::Text:
            return CompareBytes(a.AsBytes(), b.AsBytes(), caseInsensitive);
        case TValueKind::Bytes:
            return CompareBytes(a.AsBytes(), b.AsBytes(), false);
        default:
            return a.AsInteger() < b.AsInteger() ? -1 : (a.AsInteger() > b.AsInteger() ? 1 : 0);
    }
}

bool ValueStartsWith(const TValue& value, const TValue& prefix, bool caseInsensitive) {
    const bool textual = value.Kind() == TValueKind::Text || value.Kind() == TValueKind::Bytes;
    if (!textual || prefix.Kind() != value.Kind())
        return CompareValues(value, prefix, caseInsensitive) == 0;
    const std::string& v = value.AsBytes();
    const std::string& p = prefix.AsBytes();
    if (p.size() > v.size()) return false;
    const bool ci = caseInsensitive && value.Kind() == TValueKind::Text;
    return CompareBytes(std::string_view(v).substr(0, p.size()), p, ci) == 0;
}

bool MappedStartsWith(std::string_view value, std::string_view prefix, const std::array<unsigned char, 256>& map) {
    if (value.empty()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const unsigned char a = i < value.size() ? map[static_cast<unsigned char>(value[i])] : 0;
        const unsigned char b = map[static_cast<unsigned char>(prefix[i])];
        if (a != b) return false;
        if (a == 0) return true;
    }
    return true;
}

}  // namespace korvex
