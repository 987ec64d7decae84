#include "grid/FilterInfo.h"

#include <charconv>
#include <cstdlib>
#include <exception>

#include "engine/Field.h"
#include "engine/FieldText.h"
#include "engine/DateText.h"
#include "engine/Value.h"

namespace korvex {

namespace {

constexpr int64_t kMsecsPerDay = 86400000;

std::string Trimmed(const std::string& text) {
    size_t from = 0, to = text.size();
    while (from < to && static_cast<unsigned char>(text[from]) <= ' ') ++from;
    while (to > from && static_cast<unsigned char>(text[to - 1]) <= ' ') --to;
    return text.substr(from, to - from);
}

bool IsStringKind(TFieldType type) {
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
           type == TFieldType::ftWideString;
}

void UpperBytes(std::string& bytes, const TByteTable& upper) {
    for (char& c : bytes) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
}

// The text in the table's bytes; false when the code page cannot hold one of its characters.
bool ToTableBytes(const std::string& utf8, int codePage, std::string& out) {
    try {
        out = FromUtf8(utf8, codePage);
        return true;
    } catch (const ECodePageError&) {
        return false;
    }
}

void ParseString(TFilterInfo& info, const std::string& text, int codePage) {
    const size_t star = text.find('*');
    std::string pattern;
    if (text == "*") {
        info.Kind = TFilterKind::Prefix;
        info.Empty = false;  // a value that is not empty
        return;
    }
    if (star == std::string::npos || star + 1 == text.size()) {
        info.Kind = TFilterKind::Prefix;
        pattern = star == std::string::npos ? text : text.substr(0, star);
    } else {
        info.Kind = TFilterKind::Mask;
        pattern = text;
        if (pattern.back() != '*') pattern += '*';
    }
    if (pattern.empty()) return;
    info.Unmatchable = !ToTableBytes(pattern, codePage, info.Pattern);
    UpperBytes(info.Pattern, info.UpperTable);
    info.Empty = false;
}

void ParseInteger(TFilterInfo& info, const std::string& text) {
    const std::string t = Trimmed(text);
    if (t.empty() || t.find('-', 1) != std::string::npos) return;
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    const char* last = t.data() + t.size();
    int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return;
    info.Kind = TFilterKind::Integer;
    info.IntValue = value;
    info.Empty = false;
}

// A float, currency or BCD column (dBASE numbers of ten digits or more among them) takes a
// whole decimal number, with "." or "," as its point.
void ParseFloat(TFilterInfo& info, const std::string& text) {
    std::string t = Trimmed(text);
    if (t.empty() || t.find('-', 1) != std::string::npos) return;
    for (char& c : t)
        if (c == ',') c = '.';
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    const char* last = t.data() + t.size();
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (error != std::errc() || end != last) return;
    info.Kind = TFilterKind::Float;
    info.FloatValue = value;
    info.Empty = false;
}

void ParseDateText(TFilterInfo& info, std::string text) {
    if (text.find('-') != std::string::npos) return;
    for (char& c : text)
        if (c == ' ') c = '0';
    const auto days = ParseDate(text, FormatSettings().ShortDateFormat);
    if (!days) return;
    info.Kind = TFilterKind::Date;
    info.IntValue = *days;
    info.Empty = false;
}

void ParseBoolean(TFilterInfo& info, const std::string& text) {
    switch (text[0]) {
        case '0': case 'F': case 'f': case 'N': case 'n': info.IntValue = 0; break;
        case '1': case 'A': case 'a': case 'T': case 't': case 'Y': case 'y': info.IntValue = 1; break;
        default: return;
    }
    info.Kind = TFilterKind::Boolean;
    info.Empty = false;
}

bool PrefixMatches(const std::string& value, const TFilterInfo& info) {
    const std::string& p = info.Pattern;
    if (value.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
        if (info.UpperTable[static_cast<unsigned char>(value[i])] != static_cast<unsigned char>(p[i]))
            return false;
    return true;
}

bool Test(const TFilterInfo& info, const TValue& value) {
    switch (info.Kind) {
        case TFilterKind::Prefix:
        case TFilterKind::Mask: {
            static const std::string kNone;
            const std::string& bytes = value.IsNull() ? kNone : value.AsBytes();
            if (info.Unmatchable) return false;
            if (info.Kind == TFilterKind::Prefix && info.Pattern.empty()) return !bytes.empty();
            if (info.Kind == TFilterKind::Prefix) return PrefixMatches(bytes, info);
            std::string upper = bytes;
            UpperBytes(upper, info.UpperTable);
            return MaskMatches(upper, info.Pattern);
        }
        // A blank value is no number, day or truth value: it never equals one.
        case TFilterKind::Integer:
            if (value.Kind() == TValueKind::Float) return value.AsFloat() == static_cast<double>(info.IntValue);
            return value.Kind() == TValueKind::Integer && value.AsInteger() == info.IntValue;
        case TFilterKind::Float:
            if (value.Kind() == TValueKind::Integer) return static_cast<double>(value.AsInteger()) == info.FloatValue;
            if (value.Kind() == TValueKind::Decimal) return std::strtod(value.AsBytes().c_str(), nullptr) == info.FloatValue;
            return value.Kind() == TValueKind::Float && value.AsFloat() == info.FloatValue;
        case TFilterKind::Date:
            if (value.Kind() == TValueKind::Date) return value.AsInteger() == info.IntValue;
            return value.Kind() == TValueKind::DateTime && value.AsInteger() == info.IntValue * kMsecsPerDay;
        case TFilterKind::Boolean:
            return value.Kind() == TValueKind::Boolean && value.AsBoolean() == (info.IntValue != 0);
    }
    return false;
}

}  // namespace

void ParseFilterText(TFilterInfo& info, TField* field, const std::string& rawText, int codePage) {
    info.Field = field;
    info.Parsed = false;
    info.Empty = true;
    info.Negate = false;
    info.Unmatchable = false;
    info.Pattern.clear();
    if (!field || field->IsBlob()) return;
    if (codePage <= 0) codePage = AnsiCodePage();
    try {
        info.UpperTable = BuildUpperCaseTable(codePage);
        std::string text = Trimmed(rawText);
        if (!text.empty() && text[0] == '!') {
            info.Negate = true;
            text.erase(0, 1);
        }
        if (!text.empty()) {
            const TFieldType type = field->DataType();
            if (IsStringKind(type)) ParseString(info, text, codePage);
            else if (type == TFieldType::ftInteger || type == TFieldType::ftAutoInc) ParseInteger(info, text);
            else if (type == TFieldType::ftDate || type == TFieldType::ftDateTime) ParseDateText(info, text);
            else if (type == TFieldType::ftBoolean) ParseBoolean(info, text);
            else if (type == TFieldType::ftFloat || type == TFieldType::ftCurrency || type == TFieldType::ftBCD)
                ParseFloat(info, text);
            else
                return;  // kinds without filters stay unparsed
        }
        info.Parsed = true;
    } catch (const std::exception&) {
        info.Parsed = false;
        info.Empty = true;
    }
}

bool FilterAccepts(const TFilterInfo& info) {
    return Test(info, info.Field->Value()) != info.Negate;
}

bool MaskMatches(const std::string& value, const std::string& mask) {
    // Greedy matching with one back-track point: the last "*" seen.
    size_t v = 0, m = 0, starM = std::string::npos, starV = 0;
    while (v < value.size()) {
        if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && mask[m] == value[v]))) {
            ++v;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starV = v;
        } else if (starM != std::string::npos) {
            m = starM + 1;
            v = ++starV;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace korvex
