#include "engine/dbase/DBaseFieldCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "engine/DateUtil.h"
#include "engine/EngineError.h"
#include "engine/dbase/DBaseBytes.h"
#include "foundation/LittleEndian.h"

namespace korvex {

namespace {

// dbase.md "Memo files": a reference is a block number below this; anything else is damage.
constexpr uint64_t kNoMemoBlock = 0xFFFFFFFF;

constexpr int32_t kJulianDayOfDayZero = 1721425;  // dbase.md "T": Julian day of 0000-12-31

bool IsVfp(const TDBaseHeader& h) { return h.Flavor == TDBaseFlavor::VisualFoxPro; }

// Types stored as binary numbers rather than text.
bool IsBinaryType(const TDBaseHeader& h, char type) {
    switch (type) {
        case 'I': case '+': case '@': case 'O': case 'T': case 'Y': return true;
        case 'B': return IsVfp(h);
        case 'M': case 'G': case 'P': case 'W': return IsVfp(h);
        default: return false;
    }
}

std::string Trimmed(const char* p, int n) {
    int begin = 0;
    int end = n;
    while (begin < end && (p[begin] == ' ' || p[begin] == '\0')) ++begin;
    while (end > begin && (p[end - 1] == ' ' || p[end - 1] == '\0')) --end;
    return std::string(p + begin, static_cast<size_t>(end - begin));
}

bool AllBytes(const char* p, int n, char c) {
    for (int i = 0; i < n; ++i)
        if (p[i] != c) return false;
    return true;
}

bool NullBitSet(const TDBaseHeader& h, int bit, const char* record) {
    if (bit < 0 || h.NullFlagsOffset < 0) return false;
    return (static_cast<uint8_t>(record[h.NullFlagsOffset + bit / 8]) >> (bit % 8)) & 1;
}

void SetNullBit(const TDBaseHeader& h, int bit, bool on, char* record) {
    if (bit < 0 || h.NullFlagsOffset < 0) return;
    auto& byte = reinterpret_cast<uint8_t&>(record[h.NullFlagsOffset + bit / 8]);
    byte = static_cast<uint8_t>(on ? byte | (1u << (bit % 8)) : byte & ~(1u << (bit % 8)));
}

bool IsIntegralNumber(const TDBaseFieldDesc& d) {
    return d.Type == 'N' && d.Decimals == 0 && d.Length < 10;
}

TValue DecodeNumber(const TDBaseFieldDesc& d, const char* p) {
    int begin = 0, end = d.Length;
    while (begin < end && (p[begin] == ' ' || p[begin] == '\0')) ++begin;
    while (end > begin && (p[end - 1] == ' ' || p[end - 1] == '\0')) --end;
    if (begin == end) return {};
    const char* first = p + begin;
    const char* last = p + end;
    std::string withPoint;  // some writers store a decimal comma
    if (std::memchr(first, ',', static_cast<size_t>(last - first))) {
        withPoint.assign(first, last);
        std::replace(withPoint.begin(), withPoint.end(), ',', '.');
        first = withPoint.data();
        last = first + withPoint.size();
    }
    if (*first == '+') ++first;
    // from_chars: no locale, so "." is the point whatever the process's locale says.
    if (IsIntegralNumber(d)) {
        long long v = 0;
        const auto r = std::from_chars(first, last, v);
        return r.ec == std::errc() && r.ptr == last ? TValue::Integer(v) : TValue();
    }
    double v = 0;
    const auto r = std::from_chars(first, last, v);
    static const char kWords[] = "xXnN";  // hex, "nan", "inf" spelled out: not numbers here
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v) || std::find_first_of(first, last, kWords, kWords + 4) != last)
        return {};
    return TValue::Float(v);
}

TValue DecodeDate(const char* p) {
    int parts[3] = {};
    const int widths[3] = {4, 2, 2};
    int at = 0;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < widths[i]; ++k, ++at) {
            if (p[at] < '0' || p[at] > '9') return {};
            parts[i] = parts[i] * 10 + (p[at] - '0');
        }
    }
    if (!IsValidDate(parts[0], parts[1], parts[2])) return {};
    return TValue::Date(DaysFromCivil(parts[0], parts[1], parts[2]));
}

TValue DecodeLogical(char c) {
    if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return TValue::Boolean(true);
    if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return TValue::Boolean(false);
    return {};
}

// dBASE 7 sorts doubles bytewise: positives have the sign bit flipped, negatives every bit.
double DecodeSortableDouble(uint64_t bits) {
    bits = (bits & 0x8000000000000000ull) ? bits ^ 0x8000000000000000ull : ~bits;
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

uint64_t EncodeSortableDouble(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    return (bits & 0x8000000000000000ull) ? ~bits : bits ^ 0x8000000000000000ull;
}

TValue DecodeBinary(const TDBaseHeader& h, const TDBaseFieldDesc& d, const char* p) {
    if (AllBytes(p, d.Length, '\0') && !IsVfp(h)) return {};
    uint64_t le = 0;
    for (int i = std::min(d.Length, 8) - 1; i >= 0; --i) le = le << 8 | static_cast<uint8_t>(p[i]);
    switch (d.Type) {
        case 'I': case '+':
            if (d.Length != 4) return {};
            if (IsVfp(h)) return TValue::Integer(static_cast<int32_t>(le));
            return TValue::Integer(static_cast<int32_t>(GetU32BE(p) ^ 0x80000000u));
        case 'O':
            return d.Length == 8 ? TValue::Float(DecodeSortableDouble(GetU64BE(p))) : TValue();
        case 'B': {
            double v = 0;
            std::memcpy(&v, &le, sizeof v);
            return d.Length == 8 ? TValue::Float(v) : TValue();
        }
        case '@': {
            const uint64_t bits = GetU64BE(p);
            double ms = 0;
            std::memcpy(&ms, &bits, sizeof ms);
            if (!std::isfinite(ms) || ms < kMsecsPerDay || ms > 1e17) return {};
            return TValue::DateTime(std::llround(ms));
        }
        case 'T': {
            const int64_t julian = static_cast<int32_t>(GetLE32(p));
            const int64_t ms = GetLE32(p + 4);
            if (julian <= kJulianDayOfDayZero || ms >= kMsecsPerDay) return {};
            return TValue::DateTime((julian - kJulianDayOfDayZero) * kMsecsPerDay + ms);
        }
        case 'Y':
            return TValue::Float(static_cast<double>(static_cast<int64_t>(le)) / 10000.0);
        default:
            return {};
    }
}

}  // namespace

namespace {

[[noreturn]] void DoesNotFit(const TDBaseFieldDesc& d, const std::string& what) {
    throw EDBEngineError(kErrValueOutOfRange, "Value " + what + " does not fit field " + d.Name + " (" +
                                                  std::string(1, d.Type) + " " + std::to_string(d.Length) +
                                                  (d.Decimals ? "." + std::to_string(d.Decimals) : "") + ")");
}

[[noreturn]] void WrongKind(const TDBaseFieldDesc& d) {
    throw EDBEngineError(kErrValueOutOfRange, "Field " + d.Name + " (" + std::string(1, d.Type) +
                                                  ") cannot hold a value of this kind");
}

double NumberOf(const TDBaseFieldDesc& d, const TValue& v) {
    switch (v.Kind()) {
        case TValueKind::Integer: return static_cast<double>(v.AsInteger());
        case TValueKind::Float: return v.AsFloat();
        case TValueKind::Boolean: return v.AsBoolean() ? 1 : 0;
        case TValueKind::Decimal: case TValueKind::Text: {
            char* end = nullptr;
            const double x = std::strtod(v.AsBytes().c_str(), &end);
            if (end == v.AsBytes().c_str() || *end != '\0') DoesNotFit(d, "\"" + v.AsBytes() + "\"");
            return x;
        }
        default: WrongKind(d);
    }
}

std::string NumberText(const TDBaseFieldDesc& d, const TValue& v) {
    if (v.Kind() == TValueKind::Integer && d.Decimals == 0) return std::to_string(v.AsInteger());
    const double x = NumberOf(d, v);
    if (!std::isfinite(x)) DoesNotFit(d, "(not a finite number)");
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", d.Decimals, x);
    std::string text = buf;
    if (text == "-0" || text.find_first_not_of("-0.") == std::string::npos) text.erase(0, text[0] == '-');
    return text;
}

void PutText(const TDBaseFieldDesc& d, const std::string& text, bool rightAlign, char* p) {
    std::string t = text;
    while (static_cast<int>(t.size()) > d.Length && t.back() == ' ') t.pop_back();
    if (static_cast<int>(t.size()) > d.Length) DoesNotFit(d, rightAlign ? t : "of " + std::to_string(t.size()) + " characters");
    std::memset(p, ' ', static_cast<size_t>(d.Length));
    std::memcpy(rightAlign ? p + d.Length - t.size() : p, t.data(), t.size());
}

int64_t MsecsOf(const TDBaseFieldDesc& d, const TValue& v) {
    if (v.Kind() == TValueKind::DateTime) return v.AsInteger();
    if (v.Kind() == TValueKind::Date) return v.AsInteger() * kMsecsPerDay;
    WrongKind(d);
}

void EncodeBinary(const TDBaseHeader& h, const TDBaseFieldDesc& d, const TValue& v, char* p) {
    std::memset(p, 0, static_cast<size_t>(d.Length));
    if (v.IsNull()) return;
    switch (d.Type) {
        case 'I': case '+': {
            const double x = NumberOf(d, v);
            if (x < INT32_MIN || x > INT32_MAX || x != std::floor(x)) DoesNotFit(d, std::to_string(x));
            const auto i = static_cast<int32_t>(x);
            if (IsVfp(h)) PutLE32(p, static_cast<uint32_t>(i));
            else PutU32BE(p, static_cast<uint32_t>(i) ^ 0x80000000u);
            return;
        }
        case 'O': PutU64BE(p, EncodeSortableDouble(NumberOf(d, v))); return;
        case 'B': {
            const double x = NumberOf(d, v);
            std::memcpy(p, &x, sizeof x);
            return;
        }
        case '@': {
            const double ms = static_cast<double>(MsecsOf(d, v));
            uint64_t bits = 0;
            std::memcpy(&bits, &ms, sizeof ms);
            PutU64BE(p, bits);
            return;
        }
        case 'T': {
            const int64_t ms = MsecsOf(d, v);
            const int64_t days = ms / kMsecsPerDay;
            PutLE32(p, static_cast<uint32_t>(days + kJulianDayOfDayZero));
            PutLE32(p + 4, static_cast<uint32_t>(ms - days * kMsecsPerDay));
            return;
        }
        case 'Y': {
            const double x = std::round(NumberOf(d, v) * 10000.0);
            if (std::fabs(x) > 9.2e18) DoesNotFit(d, std::to_string(x / 10000.0));
            const auto i = static_cast<uint64_t>(static_cast<int64_t>(x));
            PutLE32(p, static_cast<uint32_t>(i));
            PutLE32(p + 4, static_cast<uint32_t>(i >> 32));
            return;
        }
        default: WrongKind(d);
    }
}

std::string DateText(const TDBaseFieldDesc& d, const TValue& v) {
    int32_t days = 0;
    if (v.Kind() == TValueKind::Date) days = static_cast<int32_t>(v.AsInteger());
    else if (v.Kind() == TValueKind::DateTime) days = static_cast<int32_t>(v.AsInteger() / kMsecsPerDay);
    else WrongKind(d);
    if (days < 1 || days > DaysFromCivil(9999, 12, 31)) DoesNotFit(d, "(a date outside years 1-9999)");
    const TCivilDate c = CivilFromDays(days);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", c.Year, c.Month, c.Day);
    return buf;
}

}  // namespace

void EncodeValue(const TDBaseHeader& h, const TDBaseFieldDesc& d, const TValue& v, char* record) {
    SetNullBit(h, d.NullBit, v.IsNull(), record);
    char* p = record + d.Offset;
    if (IsBinaryType(h, d.Type)) return EncodeBinary(h, d, v, p);
    if (v.IsNull()) {
        std::memset(p, d.Type == 'Q' || d.Type == 'V' ? 0 : ' ', static_cast<size_t>(d.Length));
        SetNullBit(h, d.VarLengthBit, d.Type == 'V' || d.Type == 'Q', record);
        if (d.VarLengthBit >= 0) p[d.Length - 1] = 0;
        return;
    }
    switch (d.Type) {
        case 'C':
            if (v.Kind() != TValueKind::Text && v.Kind() != TValueKind::Bytes) WrongKind(d);
            return PutText(d, v.AsBytes(), false, p);
        case 'V': case 'Q': {
            if (v.Kind() != TValueKind::Text && v.Kind() != TValueKind::Bytes) WrongKind(d);
            const std::string& b = v.AsBytes();
            if (static_cast<int>(b.size()) > d.Length) DoesNotFit(d, "of " + std::to_string(b.size()) + " bytes");
            std::memset(p, 0, static_cast<size_t>(d.Length));
            std::memcpy(p, b.data(), b.size());
            const bool partial = static_cast<int>(b.size()) < d.Length;
            SetNullBit(h, d.VarLengthBit, partial, record);
            if (partial && d.VarLengthBit >= 0) p[d.Length - 1] = static_cast<char>(b.size());
            return;
        }
        case 'N': case 'F': return PutText(d, NumberText(d, v), true, p);
        case 'D': return PutText(d, DateText(d, v), false, p);
        case 'L':
            if (v.Kind() != TValueKind::Boolean) WrongKind(d);
            p[0] = v.AsBoolean() ? 'T' : 'F';
            return;
        default:
            if (v.Kind() != TValueKind::Bytes || static_cast<int>(v.AsBytes().size()) != d.Length) WrongKind(d);
            std::memcpy(p, v.AsBytes().data(), v.AsBytes().size());
    }
}

bool IsBinaryMemo(const TDBaseHeader&, const TDBaseFieldDesc& d) {
    return d.Type != 'M' || (d.Flags & 0x04) != 0;
}

TFieldDef FieldDefForDesc(const TDBaseHeader& h, const TDBaseFieldDesc& d, int fieldNo) {
    TFieldDef f;
    f.Name = d.Name;
    f.FieldNo = fieldNo;
    f.NativeType = d.Type;
    f.Size = d.Length;
    switch (d.Type) {
        case 'C': case 'V': f.DataType = TFieldType::ftString; break;
        case 'N': case 'F':
            if (IsIntegralNumber(d)) f.DataType = d.Length < 5 ? TFieldType::ftSmallint : TFieldType::ftInteger;
            else f.DataType = TFieldType::ftFloat;
            f.Size = d.Decimals;
            f.Precision = d.Length;
            break;
        case 'D': f.DataType = TFieldType::ftDate; f.Size = 0; break;
        case 'L': f.DataType = TFieldType::ftBoolean; f.Size = 0; break;
        case 'M': f.DataType = TFieldType::ftMemo; break;
        case 'B': f.DataType = IsVfp(h) ? TFieldType::ftFloat : TFieldType::ftBlob; break;
        case 'G': f.DataType = TFieldType::ftDBaseOle; break;
        case 'P': f.DataType = TFieldType::ftGraphic; break;
        case 'W': f.DataType = TFieldType::ftBlob; break;
        case 'I': f.DataType = (d.Flags & 0x0C) == 0x0C ? TFieldType::ftAutoInc : TFieldType::ftInteger; break;
        case '+': f.DataType = TFieldType::ftAutoInc; break;
        case '@': case 'T': f.DataType = TFieldType::ftDateTime; break;
        case 'O': f.DataType = TFieldType::ftFloat; break;
        case 'Y': f.DataType = TFieldType::ftCurrency; break;
        case 'Q': f.DataType = TFieldType::ftVarBytes; break;
        default: f.DataType = TFieldType::ftBytes; break;
    }
    if (IsBinaryType(h, d.Type) && f.DataType != TFieldType::ftBlob) f.Size = 0;
    return f;
}

TValue DecodeValue(const TDBaseHeader& h, const TDBaseFieldDesc& d, const char* record) {
    if (NullBitSet(h, d.NullBit, record)) return {};
    const char* p = record + d.Offset;
    if (IsBinaryType(h, d.Type)) return DecodeBinary(h, d, p);
    switch (d.Type) {
        case 'C': {
            size_t n = static_cast<size_t>(d.Length);
            while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
            return n == 0 ? TValue() : TValue::Text(std::string(p, n));
        }
        case 'V': case 'Q': {
            int n = d.Length;
            if (NullBitSet(h, d.VarLengthBit, record)) n = std::min<int>(n, static_cast<uint8_t>(p[d.Length - 1]));
            std::string bytes(p, static_cast<size_t>(n));
            if (d.Type == 'Q') return TValue::Bytes(std::move(bytes));
            return bytes.empty() ? TValue() : TValue::Text(std::move(bytes));
        }
        case 'N': case 'F': return DecodeNumber(d, p);
        case 'D': return d.Length == 8 ? DecodeDate(p) : TValue();
        case 'L': return DecodeLogical(p[0]);
        default: return TValue::Bytes(std::string(p, static_cast<size_t>(d.Length)));
    }
}

std::optional<uint32_t> ParseMemoBlock(const TDBaseHeader& h, const TDBaseFieldDesc& d, const char* record) {
    const char* p = record + d.Offset;
    if (IsVfp(h)) return d.Length == 4 ? GetLE32(p) : 0;
    const std::string text = Trimmed(p, d.Length);
    uint64_t block = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        block = block * 10 + static_cast<uint64_t>(c - '0');
        if (block >= kNoMemoBlock) return std::nullopt;
    }
    return static_cast<uint32_t>(block);
}

uint32_t MemoBlockOf(const TDBaseHeader& h, const TDBaseFieldDesc& d, const char* record) {
    return ParseMemoBlock(h, d, record).value_or(0);
}

std::string MemoReferenceText(const TDBaseFieldDesc& d, const char* record) {
    std::string text(record + d.Offset, static_cast<size_t>(d.Length));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return text;
}

void SetMemoBlock(const TDBaseHeader& h, const TDBaseFieldDesc& d, uint32_t block, char* record) {
    char* p = record + d.Offset;
    if (IsVfp(h)) {
        if (d.Length == 4) PutLE32(p, block);
        return;
    }
    std::memset(p, ' ', static_cast<size_t>(d.Length));
    if (block == 0) return;
    const std::string digits = std::to_string(block);
    if (static_cast<int>(digits.size()) > d.Length)
        throw EDBEngineError(kErrValueOutOfRange, "Memo block " + digits + " does not fit field " + d.Name);
    std::memcpy(p + d.Length - digits.size(), digits.data(), digits.size());
}

std::string BlankRecord(const TDBaseHeader& h) {
    std::string rec(h.RecordSize, ' ');
    for (const auto& d : h.Fields)
        if (IsBinaryType(h, d.Type)) std::memset(&rec[static_cast<size_t>(d.Offset)], 0, static_cast<size_t>(d.Length));
    if (h.NullFlagsOffset >= 0) std::memset(&rec[static_cast<size_t>(h.NullFlagsOffset)], 0, static_cast<size_t>(h.NullFlagsLength));
    return rec;
}

}  // namespace korvex
