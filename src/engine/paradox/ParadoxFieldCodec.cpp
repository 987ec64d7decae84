#include "engine/paradox/ParadoxFieldCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/EngineError.h"

namespace korvex {

namespace {

constexpr int kBcdDigits = 32;
constexpr int kPxBlobReferenceBytes = 10;  // paradox.md "Blob file": after the leader: reference, length, modification number
constexpr int32_t kMsecsPerDayI = 86400000;

struct TTypeInfo {
    uint8_t Code;
    TFieldType Type;
    char Letter;
    int MinLevel;
};

constexpr TTypeInfo kTypes[] = {
    {kPxAlpha, TFieldType::ftString, 'A', 3},     {kPxNumber, TFieldType::ftFloat, 'N', 3},
    {kPxMoney, TFieldType::ftCurrency, '$', 3},   {kPxShort, TFieldType::ftSmallint, 'S', 3},
    {kPxDate, TFieldType::ftDate, 'D', 3},        {kPxMemo, TFieldType::ftMemo, 'M', 4},
    {kPxBinary, TFieldType::ftBlob, 'B', 4},      {kPxFmtMemo, TFieldType::ftFmtMemo, 'F', 4},
    {kPxOle, TFieldType::ftParadoxOle, 'O', 4},   {kPxGraphic, TFieldType::ftGraphic, 'G', 4},
    {kPxLong, TFieldType::ftInteger, 'I', 5},     {kPxLogical, TFieldType::ftBoolean, 'L', 5},
    {kPxTime, TFieldType::ftTime, 'T', 5},        {kPxTimestamp, TFieldType::ftDateTime, '@', 5},
    {kPxAutoInc, TFieldType::ftAutoInc, '+', 5},  {kPxBcd, TFieldType::ftBCD, '#', 5},
    {kPxBytes, TFieldType::ftBytes, 'Y', 5},
};

const TTypeInfo* InfoOf(uint8_t code) {
    for (const auto& t : kTypes)
        if (t.Code == code) return &t;
    return nullptr;
}

[[noreturn]] void Refuse(const TPxField& f, uint16_t code, const std::string& problem) {
    throw EDBEngineError(code, "Field '" + f.Name + "': " + problem);
}

uint64_t GetBE64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

void PutBE(uint8_t* p, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

double DecodeDouble(const uint8_t* p) {
    uint64_t bits = GetBE64(p);
    bits = (bits & 0x8000000000000000ull) ? bits & 0x7FFFFFFFFFFFFFFFull : ~bits;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

void EncodeDouble(double d, uint8_t* p) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    bits = (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
    PutBE(p, bits, 8);
}

std::string DecodeBcd(const TPxField& f, const uint8_t* p) {
    const bool negative = (p[0] & 0x80) == 0;
    const uint8_t flip = negative ? 0x0F : 0x00;
    const int decimals = std::min<int>(p[0] & 0x3F, kBcdDigits);
    // Some writers leave noise after the digits they meant; a nibble that is no digit ends
    // the number and the rest reads as zeros.
    std::string digits;
    bool noise = false;
    for (int i = 2; i < kBcdDigits + 2; ++i) {
        const uint8_t b = p[i / 2];
        const int nibble = ((i % 2) ? (b & 0x0F) : (b >> 4)) ^ flip;
        noise = noise || nibble > 9;
        digits.push_back(static_cast<char>(noise ? '0' : '0' + nibble));
    }
    (void)f;
    std::string whole = digits.substr(0, static_cast<size_t>(kBcdDigits - decimals));
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.empty()) whole = "0";
    std::string text = (negative ? "-" : "") + whole;
    if (decimals > 0) text += "." + digits.substr(static_cast<size_t>(kBcdDigits - decimals));
    if (negative && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

// The 32 digits of a decimal text with `decimals` after the point, rounded half away from
// zero; false when the whole part does not fit.
bool BcdDigits(const std::string& text, int decimals, bool& negative, std::string& digits) {
    size_t i = 0;
    negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
    std::string whole, frac;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) point = true;
        else if (c >= '0' && c <= '9') (point ? frac : whole).push_back(c);
        else return false;
    }
    if (whole.empty() && frac.empty()) return false;
    const bool roundUp = static_cast<int>(frac.size()) > decimals && frac[static_cast<size_t>(decimals)] >= '5';
    frac.resize(static_cast<size_t>(decimals), '0');
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    digits = whole + frac;
    if (roundUp) {
        int k = static_cast<int>(digits.size()) - 1;
        for (; k >= 0 && digits[static_cast<size_t>(k)] == '9'; --k) digits[static_cast<size_t>(k)] = '0';
        if (k >= 0) ++digits[static_cast<size_t>(k)];
        else digits.insert(digits.begin(), '1');
    }
    if (static_cast<int>(digits.size()) > kBcdDigits) return false;
    digits.insert(0, static_cast<size_t>(kBcdDigits) - digits.size(), '0');
    if (digits.find_first_not_of('0') == std::string::npos) negative = false;
    return true;
}

void EncodeBcd(const TPxField& f, const std::string& text, uint8_t* p) {
    bool negative = false;
    std::string digits;
    if (!BcdDigits(text, f.Size, negative, digits)) Refuse(f, kErrValueOutOfRange, "value out of range");
    const uint8_t flip = negative ? 0x0F : 0x00;
    std::memset(p, 0, 17);
    p[0] = static_cast<uint8_t>((negative ? 0x40 : 0xC0) + f.Size);
    for (int i = 0; i < kBcdDigits; ++i) {
        const int n = i + 2;
        const auto nibble = static_cast<uint8_t>((digits[static_cast<size_t>(i)] - '0') ^ flip);
        p[n / 2] |= (n % 2) ? nibble : static_cast<uint8_t>(nibble << 4);
    }
}

std::string DoubleToDecimal(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

}  // namespace

uint32_t GetBE32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

void PutBE16(uint8_t* p, uint32_t v) { PutBE(p, v, 2); }

int16_t DecodePxShort(const uint8_t* p) {
    return static_cast<int16_t>(((p[0] << 8) | p[1]) ^ 0x8000);
}

void EncodePxShort(int16_t v, uint8_t* p) { PutBE(p, static_cast<uint16_t>(v) ^ 0x8000u, 2); }

bool IsPxBlobCode(uint8_t code) {
    return code == kPxMemo || code == kPxBinary || code == kPxFmtMemo || code == kPxOle ||
           code == kPxGraphic;
}

int PxMinLevel(uint8_t code) {
    const auto* info = InfoOf(code);
    return info ? info->MinLevel : 7;
}

TFieldDef PxFieldDef(const TPxField& f, int fieldNo) {
    TFieldDef d;
    const auto* info = InfoOf(f.Code);
    d.Name = f.Name;
    d.FieldNo = fieldNo;
    d.DataType = info ? info->Type : TFieldType::ftUnknown;
    d.NativeType = info ? info->Letter : '?';
    if (f.Code == kPxAlpha || f.Code == kPxBytes) d.Size = f.Size;
    if (IsPxBlobCode(f.Code)) d.Size = f.Size - 10;
    if (f.Code == kPxBcd) {
        d.Size = f.Size;
        d.Precision = kBcdDigits;
    }
    return d;
}

TPxField PxFieldFromDef(const TFieldDef& def) {
    TPxField f;
    f.Name = def.Name;
    const TTypeInfo* info = nullptr;
    for (const auto& t : kTypes)
        if (t.Type == def.DataType) info = &t;
    if (def.DataType == TFieldType::ftTypedBinary || def.DataType == TFieldType::ftVarBytes)
        info = InfoOf(def.DataType == TFieldType::ftTypedBinary ? kPxBinary : kPxBytes);
    if (!info) Refuse(f, kErrNotSupported, "a Paradox table cannot hold this field type");
    f.Code = info->Code;
    int size = PxFieldBytes(f.Code, 10);
    if (f.Code == kPxAlpha || f.Code == kPxBytes) size = def.Size;
    if (IsPxBlobCode(f.Code)) size = def.Size + 10;
    if (f.Code == kPxBcd) size = def.Size;
    // A blob field holds its 10-byte reference after the leader (paradox.md "Blob file").
    const int lo = (f.Code == kPxAlpha || f.Code == kPxBytes) ? 1 : IsPxBlobCode(f.Code) ? kPxBlobReferenceBytes : 0;
    const int hi = f.Code == kPxBcd ? kBcdDigits : (IsPxBlobCode(f.Code) ? 250 : 255);
    if ((f.Code == kPxAlpha || f.Code == kPxBytes || IsPxBlobCode(f.Code) || f.Code == kPxBcd) &&
        (size < lo || size > hi))
        Refuse(f, kErrValueOutOfRange, "size out of range");
    f.Size = static_cast<uint8_t>(f.Code == kPxAlpha || f.Code == kPxBytes || IsPxBlobCode(f.Code) ||
                                          f.Code == kPxBcd ? size : PxFieldBytes(f.Code, 0));
    f.Bytes = PxFieldBytes(f.Code, f.Size);
    if (f.Name.empty() || f.Name.size() > 25) Refuse(f, kErrInvalidRequest, "bad field name");
    return f;
}

TValue DecodePxValue(const TPxField& f, const uint8_t* p) {
    if (std::all_of(p, p + f.Bytes, [](uint8_t b) { return b == 0; })) return TValue();
    if (f.Code == kPxBcd && (p[0] & 0x40) == 0) return TValue();  // no value flag
    switch (f.Code) {
        case kPxAlpha: {
            const auto* end = std::find(p, p + f.Bytes, 0);
            return TValue::Text(std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p)));
        }
        case kPxBytes: return TValue::Bytes(std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(f.Bytes)));
        case kPxShort: return TValue::Integer(DecodePxShort(p));
        case kPxLong: case kPxAutoInc:
            return TValue::Integer(static_cast<int32_t>(GetBE32(p) ^ 0x80000000u));
        case kPxDate: return TValue::Date(static_cast<int32_t>(GetBE32(p) ^ 0x80000000u));
        case kPxTime: return TValue::Time(static_cast<int32_t>(GetBE32(p) ^ 0x80000000u));
        case kPxNumber: case kPxMoney: return TValue::Float(DecodeDouble(p));
        case kPxTimestamp: return TValue::DateTime(std::llround(DecodeDouble(p)));
        case kPxLogical: return TValue::Boolean((p[0] & 0x7F) != 0);
        case kPxBcd: return TValue::Decimal(DecodeBcd(f, p));
        default: return TValue();
    }
}

void EncodePxValue(const TPxField& f, const TValue& v, uint8_t* p) {
    std::memset(p, 0, static_cast<size_t>(f.Bytes));
    if (v.IsNull()) return;
    const TValueKind k = v.Kind();
    const bool integral = k == TValueKind::Integer;
    const bool numeric = integral || k == TValueKind::Float;
    auto wrongKind = [&] { Refuse(f, kErrInvalidRequest, "value of the wrong kind"); };
    switch (f.Code) {
        case kPxAlpha: case kPxBytes: {
            if (k != TValueKind::Text && k != TValueKind::Bytes) wrongKind();
            const std::string& s = v.AsBytes();
            if (static_cast<int>(s.size()) > f.Bytes) Refuse(f, kErrValueOutOfRange, "value too long");
            std::memcpy(p, s.data(), s.size());
            return;
        }
        case kPxShort: case kPxLong: case kPxAutoInc: {
            if (!numeric) wrongKind();
            const double d = integral ? static_cast<double>(v.AsInteger()) : v.AsFloat();
            const int64_t i = integral ? v.AsInteger() : std::llround(d);
            const int64_t lim = f.Code == kPxShort ? 0x7FFF : 0x7FFFFFFF;
            // The most negative value would encode as all zeros, which means null.
            if (!std::isfinite(d) || i > lim || i < -lim) Refuse(f, kErrValueOutOfRange, "value out of range");
            if (f.Code == kPxShort) EncodePxShort(static_cast<int16_t>(i), p);
            else PutBE(p, static_cast<uint32_t>(static_cast<int32_t>(i)) ^ 0x80000000u, 4);
            return;
        }
        case kPxDate: case kPxTime: {
            if (k != (f.Code == kPxDate ? TValueKind::Date : TValueKind::Time) && !integral) wrongKind();
            const int64_t i = v.AsInteger();
            if (f.Code == kPxTime && (i < 0 || i >= kMsecsPerDayI)) Refuse(f, kErrValueOutOfRange, "time out of range");
            if (f.Code == kPxDate && (i < -0x7FFFFFFF || i > 0x7FFFFFFF)) Refuse(f, kErrValueOutOfRange, "date out of range");
            PutBE(p, static_cast<uint32_t>(static_cast<int32_t>(i)) ^ 0x80000000u, 4);
            return;
        }
        case kPxNumber: case kPxMoney:
            if (!numeric) wrongKind();
            EncodeDouble(integral ? static_cast<double>(v.AsInteger()) : v.AsFloat(), p);
            return;
        case kPxTimestamp:
            if (k != TValueKind::DateTime) wrongKind();
            EncodeDouble(static_cast<double>(v.AsInteger()), p);
            return;
        case kPxLogical:
            if (k != TValueKind::Boolean && !integral) wrongKind();
            p[0] = v.AsInteger() != 0 ? 0x81 : 0x80;
            return;
        case kPxBcd:
            if (k == TValueKind::Decimal) EncodeBcd(f, v.AsBytes(), p);
            else if (integral) EncodeBcd(f, std::to_string(v.AsInteger()), p);
            else if (k == TValueKind::Float && std::isfinite(v.AsFloat())) EncodeBcd(f, DoubleToDecimal(v.AsFloat()), p);
            else wrongKind();
            return;
        default:
            wrongKind();
    }
}

}  // namespace korvex
