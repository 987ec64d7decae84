#include "engine/FieldText.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/DateText.h"
#include "engine/DateUtil.h"
#include "engine/EngineError.h"

namespace korvex {

namespace {

// Decimal exponents shown as plain digits (the classic general format with 15 digits).
constexpr int kPlainExponentMin = -4;
constexpr int kPlainExponentMax = 14;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

[[noreturn]] void ThrowBadText(const TFieldDef& def, std::string_view text, const char* what) {
    throw EDBEngineError(kErrInvalidValueText, "'" + std::string(text) + "' is not a valid " +
                                                   what + " for field '" + def.Name + "'");
}

[[noreturn]] void ThrowOutOfRange(const TFieldDef& def, const std::string& value) {
    throw EDBEngineError(kErrValueOutOfRange,
                         "Value " + value + " is out of range for field '" + def.Name + "'");
}

struct TIntRange {
    int64_t Min;
    int64_t Max;
};

TIntRange IntRangeFor(TFieldType type) {
    switch (type) {
        case TFieldType::ftSmallint: return {-32768, 32767};
        case TFieldType::ftWord: return {0, 65535};
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc: return {INT32_MIN, INT32_MAX};
        default: return {INT64_MIN, INT64_MAX};
    }
}

TValue CheckedInteger(const TFieldDef& def, int64_t v) {
    const TIntRange r = IntRangeFor(def.DataType);
    if (v < r.Min || v > r.Max) ThrowOutOfRange(def, std::to_string(v));
    return TValue::Integer(v);
}

bool IsFixedText(TFieldType type) {
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
           type == TFieldType::ftWideString;
}

TValue CheckedText(const TFieldDef& def, std::string bytes) {
    if (IsFixedText(def.DataType) && def.Size > 0 && bytes.size() > static_cast<size_t>(def.Size))
        throw EDBEngineError(kErrValueOutOfRange, "Value is too long for field '" + def.Name +
                                                      "' (at most " + std::to_string(def.Size) +
                                                      " characters)");
    return TValue::Text(std::move(bytes));
}

TValue CheckedBytes(const TFieldDef& def, std::string bytes) {
    if (def.DataType == TFieldType::ftBytes && def.Size > 0 &&
        bytes.size() > static_cast<size_t>(def.Size))
        throw EDBEngineError(kErrValueOutOfRange, "Value is too long for field '" + def.Name +
                                                      "' (at most " + std::to_string(def.Size) +
                                                      " bytes)");
    return TValue::Bytes(std::move(bytes));
}

std::optional<int64_t> ParseInteger(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> ParseFloat(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Normalises "+007.50" to "7.50" and checks the digits against the field's precision
// (total digits) and size (digits after the point).
TValue CheckedDecimal(const TFieldDef& def, std::string_view s) {
    const std::string_view original = s;
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const size_t dot = s.find('.');
    std::string_view intPart = s.substr(0, dot);
    const std::string_view frac = dot == std::string_view::npos ? "" : s.substr(dot + 1);
    auto allDigits = [](std::string_view d) {
        return d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if ((intPart.empty() && frac.empty()) || !allDigits(intPart) || !allDigits(frac) ||
        (dot != std::string_view::npos && frac.empty()))
        ThrowBadText(def, original, "number");
    while (intPart.size() > 1 && intPart.front() == '0') intPart.remove_prefix(1);
    // Precision counts every digit the field holds, Size those after the point.
    const bool fracLimited = def.Size > 0 || def.Precision > 0;
    const size_t intDigits = intPart == "0" ? 0 : intPart.size();
    if ((fracLimited && frac.size() > static_cast<size_t>(def.Size)) ||
        (def.Precision > 0 && intDigits + static_cast<size_t>(def.Size) > static_cast<size_t>(def.Precision)))
        ThrowOutOfRange(def, std::string(original));
    std::string out = intPart.empty() ? "0" : std::string(intPart);
    if (!frac.empty()) out += "." + std::string(frac);
    const bool zero = out.find_first_not_of("0.") == std::string::npos;
    return TValue::Decimal(negative && !zero ? "-" + out : out);
}

std::optional<bool> ParseBoolean(std::string_view s) {
    static const char* const kTrue[] = {"true", "t", "yes", "y", "1"};
    static const char* const kFalse[] = {"false", "f", "no", "n", "0"};
    std::string lower(s);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* t : kTrue)
        if (lower == t) return true;
    for (const char* f : kFalse)
        if (lower == f) return false;
    return std::nullopt;
}

TValue DateTimeFromText(const TFieldDef& def, std::string_view s) {
    const size_t space = s.find(' ');
    const auto date = ParseDate(s.substr(0, space), FormatSettings().ShortDateFormat);
    std::optional<int32_t> time = 0;
    if (space != std::string_view::npos) time = ParseTime(Trim(s.substr(space + 1)));
    if (!date || !time) ThrowBadText(def, s, "date and time");
    return TValue::DateTime(static_cast<int64_t>(*date) * kMsecsPerDay + *time);
}

}  // namespace

TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

TValueKind ValueKindFor(TFieldType type) {
    using T = TFieldType;
    switch (type) {
        case T::ftString: case T::ftFixedChar: case T::ftWideString: case T::ftMemo:
        case T::ftFmtMemo: case T::ftOraClob:
            return TValueKind::Text;
        case T::ftSmallint: case T::ftInteger: case T::ftWord: case T::ftAutoInc:
        case T::ftLargeint:
            return TValueKind::Integer;
        case T::ftBoolean: return TValueKind::Boolean;
        case T::ftFloat: case T::ftCurrency: return TValueKind::Float;
        case T::ftBCD: return TValueKind::Decimal;
        case T::ftDate: return TValueKind::Date;
        case T::ftTime: return TValueKind::Time;
        case T::ftDateTime: return TValueKind::DateTime;
        case T::ftBytes: case T::ftVarBytes: case T::ftBlob: case T::ftGraphic:
        case T::ftParadoxOle: case T::ftDBaseOle: case T::ftTypedBinary: case T::ftOraBlob:
            return TValueKind::Bytes;
        default:
            return TValueKind::Null;  // no value of its own: takes what it is given
    }
}

std::string DateToText(int32_t days) { return FormatDate(days, FormatSettings().ShortDateFormat); }

std::string TimeToText(int32_t msecs) { return FormatTime(msecs); }

std::string DateTimeToText(int64_t msecs) {
    int64_t days = msecs / kMsecsPerDay;
    int64_t rest = msecs % kMsecsPerDay;
    if (rest < 0) {
        rest += kMsecsPerDay;
        --days;
    }
    return DateToText(static_cast<int32_t>(days)) + " " + TimeToText(static_cast<int32_t>(rest));
}

// The general format: plain digits while the decimal exponent is from -4 to 14 (what 15
// significant digits show without an exponent), else d.ddde+XX. The digits are the fewest that
// read back to the same double: 15 or fewer for any value typed with 15 digits, up to 17 for a
// value that needs them, so no text form loses a bit of the stored number.
std::string FloatToText(double value) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<size_t>(result.ptr - buf));
    const size_t e = sci.find('e');
    if (!std::isfinite(value) || e == std::string_view::npos) return std::string(sci);
    const std::string_view expText = sci.substr(sci[e + 1] == '+' ? e + 2 : e + 1);
    int exponent = 0;
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
    if (exponent < kPlainExponentMin || exponent > kPlainExponentMax) return std::string(sci);
    const bool negative = sci.front() == '-';
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    std::string out = negative ? "-" : "";
    if (exponent < 0) return out + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    const auto intDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intDigits) return out + digits + std::string(intDigits - digits.size(), '0');
    return out + digits.substr(0, intDigits) + "." + digits.substr(intDigits);
}

std::string ValueToText(const TValue& v) {
    switch (v.Kind()) {
        case TValueKind::Null: return {};
        case TValueKind::Boolean: return v.AsBoolean() ? "True" : "False";
        case TValueKind::Integer: return std::to_string(v.AsInteger());
        case TValueKind::Float: return FloatToText(v.AsFloat());
        case TValueKind::Date: return DateToText(static_cast<int32_t>(v.AsInteger()));
        case TValueKind::Time: return TimeToText(static_cast<int32_t>(v.AsInteger()));
        case TValueKind::DateTime: return DateTimeToText(v.AsInteger());
        default: return v.AsBytes();  // Decimal, Text, Bytes
    }
}

TValue ValueFromText(const TFieldDef& def, std::string_view text) {
    const TValueKind kind = ValueKindFor(def.DataType);
    if (kind == TValueKind::Text || kind == TValueKind::Null)
        return text.empty() ? TValue() : CheckedText(def, std::string(text));
    if (kind == TValueKind::Bytes)
        return text.empty() ? TValue() : CheckedBytes(def, std::string(text));
    const std::string_view s = Trim(text);
    if (s.empty()) return TValue();
    switch (kind) {
        case TValueKind::Integer: {
            const auto v = ParseInteger(s);
            if (!v) ThrowBadText(def, s, "integer value");
            return CheckedInteger(def, *v);
        }
        case TValueKind::Float: {
            const auto v = ParseFloat(s);
            if (!v) ThrowBadText(def, s, "number");
            return TValue::Float(*v);
        }
        case TValueKind::Decimal: return CheckedDecimal(def, s);
        case TValueKind::Boolean: {
            const auto v = ParseBoolean(s);
            if (!v) ThrowBadText(def, s, "logical value");
            return TValue::Boolean(*v);
        }
        case TValueKind::Date: {
            const auto v = ParseDate(s, FormatSettings().ShortDateFormat);
            if (!v) ThrowBadText(def, s, "date");
            return TValue::Date(*v);
        }
        case TValueKind::Time: {
            const auto v = ParseTime(s);
            if (!v) ThrowBadText(def, s, "time");
            return TValue::Time(*v);
        }
        default: return DateTimeFromText(def, s);
    }
}

TValue CoerceValue(const TFieldDef& def, const TValue& value) {
    const TValueKind want = ValueKindFor(def.DataType);
    const TValueKind have = value.Kind();
    if (have == TValueKind::Null || want == TValueKind::Null) return value;
    if (have == want) {
        switch (want) {
            case TValueKind::Integer: return CheckedInteger(def, value.AsInteger());
            case TValueKind::Text: return CheckedText(def, value.AsBytes());
            case TValueKind::Bytes: return CheckedBytes(def, value.AsBytes());
            case TValueKind::Decimal: return CheckedDecimal(def, value.AsBytes());
            default: return value;
        }
    }
    if (have == TValueKind::Text && want != TValueKind::Bytes)
        return ValueFromText(def, value.AsBytes());
    switch (want) {
        case TValueKind::Text:
            return CheckedText(def, ValueToText(value));
        case TValueKind::Bytes:
            if (have == TValueKind::Text) return CheckedBytes(def, value.AsBytes());
            break;
        case TValueKind::Float:
            if (have == TValueKind::Integer) return TValue::Float(static_cast<double>(value.AsInteger()));
            if (have == TValueKind::Decimal) return ValueFromText(def, value.AsBytes());
            break;
        case TValueKind::Integer:
            if (have == TValueKind::Float && std::isfinite(value.AsFloat()) &&
                std::trunc(value.AsFloat()) == value.AsFloat() && std::fabs(value.AsFloat()) < 9.2e18)
                return CheckedInteger(def, static_cast<int64_t>(value.AsFloat()));
            if (have == TValueKind::Float) ThrowOutOfRange(def, FloatToText(value.AsFloat()));
            if (have == TValueKind::Boolean) return CheckedInteger(def, value.AsInteger());
            break;
        case TValueKind::Decimal:
            if (have == TValueKind::Integer || have == TValueKind::Float)
                return CheckedDecimal(def, ValueToText(value));
            break;
        case TValueKind::Boolean:
            if (have == TValueKind::Integer) return TValue::Boolean(value.AsInteger() != 0);
            break;
        case TValueKind::DateTime:
            if (have == TValueKind::Date) return TValue::DateTime(value.AsInteger() * kMsecsPerDay);
            break;
        default:
            break;
    }
    throw EDBEngineError(kErrTypeMismatch, "Type mismatch for field '" + def.Name + "'");
}

}  // namespace korvex
