#include "engine/sql/SqlValues.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "engine/EngineError.h"
#include "engine/sql/SqlDateText.h"
#include "engine/sql/SqlUnicode.h"

namespace korvex {

TSqlCell CellOf(sqlite3_value* value) {
    TSqlCell c;
    c.Type = sqlite3_value_type(value);
    if (c.Type == SQLITE_INTEGER) c.Int = sqlite3_value_int64(value);
    if (c.Type == SQLITE_FLOAT) c.Float = sqlite3_value_double(value);
    if (c.Type == SQLITE_TEXT || c.Type == SQLITE_BLOB) {
        const void* p = c.Type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value))
                                              : sqlite3_value_blob(value);
        c.Bytes = std::string_view(static_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(value)));
    }
    return c;
}

TSqlCell CellOf(sqlite3_stmt* stmt, int column) {
    TSqlCell c;
    c.Type = sqlite3_column_type(stmt, column);
    if (c.Type == SQLITE_INTEGER) c.Int = sqlite3_column_int64(stmt, column);
    if (c.Type == SQLITE_FLOAT) c.Float = sqlite3_column_double(stmt, column);
    if (c.Type == SQLITE_TEXT || c.Type == SQLITE_BLOB) {
        const void* p = c.Type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(stmt, column))
                                              : sqlite3_column_blob(stmt, column);
        c.Bytes = std::string_view(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
    }
    return c;
}

TValueKind SqlValueKindFor(TFieldType type) {
    switch (type) {
        case TFieldType::ftString: case TFieldType::ftFixedChar: case TFieldType::ftMemo:
        case TFieldType::ftFmtMemo: case TFieldType::ftWideString:
            return TValueKind::Text;
        case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord:
        case TFieldType::ftAutoInc: case TFieldType::ftLargeint:
            return TValueKind::Integer;
        case TFieldType::ftBoolean: return TValueKind::Boolean;
        case TFieldType::ftFloat: case TFieldType::ftCurrency: return TValueKind::Float;
        case TFieldType::ftBCD: return TValueKind::Decimal;
        case TFieldType::ftDate: return TValueKind::Date;
        case TFieldType::ftTime: return TValueKind::Time;
        case TFieldType::ftDateTime: return TValueKind::DateTime;
        default: return TValueKind::Bytes;
    }
}

void SetSqlResult(sqlite3_context* ctx, const TValue& value, int codePage) {
    auto text = [ctx](const std::string& s) {
        sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    };
    switch (value.Kind()) {
        case TValueKind::Null: sqlite3_result_null(ctx); break;
        case TValueKind::Boolean: sqlite3_result_int(ctx, value.AsBoolean() ? 1 : 0); break;
        case TValueKind::Integer: sqlite3_result_int64(ctx, value.AsInteger()); break;
        case TValueKind::Float: sqlite3_result_double(ctx, value.AsFloat()); break;
        case TValueKind::Decimal: sqlite3_result_double(ctx, std::strtod(value.AsBytes().c_str(), nullptr)); break;
        case TValueKind::Text: {
            const std::string& bytes = value.AsBytes();
            if (IsAsciiText(bytes))  // the common case needs no converted copy
                sqlite3_result_text64(ctx, bytes.data(), bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            else
                text(TableTextToUtf8(bytes, codePage));
            break;
        }
        case TValueKind::Bytes:
            sqlite3_result_blob64(ctx, value.AsBytes().data(), value.AsBytes().size(), SQLITE_TRANSIENT);
            break;
        case TValueKind::Date: text(IsoDate(static_cast<int32_t>(value.AsInteger()))); break;
        case TValueKind::Time: text(IsoTime(static_cast<int32_t>(value.AsInteger()))); break;
        case TValueKind::DateTime: text(IsoTimestamp(value.AsInteger())); break;
    }
}

namespace {

[[noreturn]] void Mismatch(const TFieldDef& def, const TSqlCell& cell, const char* what) {
    std::string shown = cell.Type == SQLITE_TEXT ? "'" + std::string(cell.Bytes.substr(0, 40)) + "'"
                        : cell.Type == SQLITE_BLOB ? std::string("a blob")
                                                   : std::string("a number");
    throw EDBEngineError(kErrSqlValueMismatch,
                         "Field " + def.Name + ": " + shown + " is not " + what);
}

std::string NumberText(const TSqlCell& c) {
    if (c.Type == SQLITE_INTEGER) return std::to_string(c.Int);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", c.Float);
    return buf;
}

// The number a text holds when the whole text is one (blanks around it allowed).
std::optional<double> TextNumber(std::string_view text) {
    const std::string s(text);
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) return std::nullopt;
    while (*end == ' ') ++end;
    if (*end != 0 || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<double> NumberOf(const TSqlCell& c) {
    if (c.Type == SQLITE_INTEGER) return static_cast<double>(c.Int);
    if (c.Type == SQLITE_FLOAT) return c.Float;
    if (c.Type == SQLITE_TEXT) return TextNumber(c.Bytes);
    return std::nullopt;
}

TValue IntegerValue(const TSqlCell& c, const TFieldDef& def) {
    if (c.Type == SQLITE_INTEGER) return TValue::Integer(c.Int);
    const auto d = NumberOf(c);
    if (!d || std::floor(*d) != *d || std::fabs(*d) > 9.2e18) Mismatch(def, c, "an integer");
    return TValue::Integer(static_cast<int64_t>(*d));
}

TValue DecimalValue(const TSqlCell& c, const TFieldDef& def) {
    if (c.Type == SQLITE_INTEGER) return TValue::Decimal(std::to_string(c.Int));
    const auto d = NumberOf(c);
    if (!d) Mismatch(def, c, "a number");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", def.Size >= 0 && def.Size <= 18 ? def.Size : 15, *d);
    return TValue::Decimal(buf);
}

TValue BooleanValue(const TSqlCell& c, const TFieldDef& def) {
    if (c.Type == SQLITE_TEXT) {
        const std::string u = UpperUtf8(c.Bytes);
        if (u == "TRUE" || u == "T" || u == "YES" || u == "Y" || u == "1") return TValue::Boolean(true);
        if (u == "FALSE" || u == "F" || u == "NO" || u == "N" || u == "0") return TValue::Boolean(false);
    }
    const auto d = c.Type == SQLITE_TEXT ? std::nullopt : NumberOf(c);
    if (!d) Mismatch(def, c, "a logical value");
    return TValue::Boolean(*d != 0);
}

TValue DateKindValue(const TSqlCell& c, const TFieldDef& def, TValueKind kind) {
    if (c.Type == SQLITE_TEXT) {
        if (kind == TValueKind::Date)
            if (auto d = ParseSqlDate(c.Bytes)) return TValue::Date(*d);
        if (kind == TValueKind::Time)
            if (auto t = ParseSqlTime(c.Bytes)) return TValue::Time(*t);
        if (kind == TValueKind::DateTime)
            if (auto ts = ParseSqlTimestamp(c.Bytes)) return TValue::DateTime(*ts);
    }
    Mismatch(def, c, kind == TValueKind::Date ? "a date" : kind == TValueKind::Time ? "a time" : "a timestamp");
}

}  // namespace

TValue ValueFromCell(const TSqlCell& c, const TFieldDef& def, int codePage) {
    if (c.Type == SQLITE_NULL) return TValue();
    const TValueKind kind = SqlValueKindFor(def.DataType);
    switch (kind) {
        case TValueKind::Text:
            if (c.Type == SQLITE_BLOB) Mismatch(def, c, "text");
            return TValue::Text(c.Type == SQLITE_TEXT ? Utf8ToTableText(c.Bytes, codePage) : NumberText(c));
        case TValueKind::Integer: return IntegerValue(c, def);
        case TValueKind::Float: {
            const auto d = NumberOf(c);
            if (!d) Mismatch(def, c, "a number");
            return TValue::Float(*d);
        }
        case TValueKind::Decimal: return DecimalValue(c, def);
        case TValueKind::Boolean: return BooleanValue(c, def);
        case TValueKind::Date: case TValueKind::Time: case TValueKind::DateTime:
            return DateKindValue(c, def, kind);
        default:
            if (c.Type != SQLITE_BLOB && c.Type != SQLITE_TEXT) Mismatch(def, c, "binary data");
            return TValue::Bytes(std::string(c.Bytes));
    }
}

}  // namespace korvex
