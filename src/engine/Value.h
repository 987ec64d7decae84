// TValue: one field value as the engine passes it between drivers, datasets, SQL and the
// transfer cores. Text and bytes are kept as raw bytes in the table's code page; conversion to
// Unicode happens at the Qt boundary. A null is its own kind: a stored zero is not a null.
#pragma once

#include <cstdint>
#include <string>

namespace korvex {

enum class TValueKind : uint8_t {
    Null,
    Boolean,
    Integer,   // Short, Long, Autoincrement, dBASE I/+ and integral N
    Float,     // Number, Money, dBASE F/N with decimals, currency Y
    Decimal,   // BCD: exact decimal text such as "-123.45"
    Text,      // Alpha, Memo, dBASE C: bytes in the table's code page
    Bytes,     // Bytes and binary blobs
    Date,      // days, 0001-01-01 = day 1 (see DateUtil.h)
    Time,      // milliseconds since midnight
    DateTime,  // Date days * 86400000 + milliseconds since midnight
};

class TValue {
public:
    TValue() = default;  // null

    static TValue Boolean(bool b) { return TValue(TValueKind::Boolean, b ? 1 : 0); }
    static TValue Integer(int64_t i) { return TValue(TValueKind::Integer, i); }
    static TValue Float(double d) {
        TValue v(TValueKind::Float, 0);
        v.m_float = d;
        return v;
    }
    static TValue Decimal(std::string text) { return TValue(TValueKind::Decimal, std::move(text)); }
    static TValue Text(std::string bytes) { return TValue(TValueKind::Text, std::move(bytes)); }
    static TValue Bytes(std::string bytes) { return TValue(TValueKind::Bytes, std::move(bytes)); }
    static TValue Date(int32_t days) { return TValue(TValueKind::Date, days); }
    static TValue Time(int32_t msecs) { return TValue(TValueKind::Time, msecs); }
    static TValue DateTime(int64_t msecs) { return TValue(TValueKind::DateTime, msecs); }

    // A value the driver could not read (a memo whose blocks are damaged): null to every
    // reader, but marked, so that the grid and exports can say so. `why` names the damage.
    static TValue Unreadable(std::string why) {
        TValue v(TValueKind::Null, std::move(why));
        v.m_int = 1;
        return v;
    }

    TValueKind Kind() const { return m_kind; }
    bool IsNull() const { return m_kind == TValueKind::Null; }
    bool IsUnreadable() const { return m_kind == TValueKind::Null && m_int != 0; }
    // Requires: IsUnreadable().
    const std::string& UnreadableReason() const { return m_bytes; }

    // Requires: the matching kind (Boolean, Integer/Date/Time/DateTime, Float, or a text kind).
    bool AsBoolean() const { return m_int != 0; }
    int64_t AsInteger() const { return m_int; }
    double AsFloat() const { return m_float; }
    const std::string& AsBytes() const { return m_bytes; }

    friend bool operator==(const TValue& a, const TValue& b) {
        return a.m_kind == b.m_kind && a.m_int == b.m_int &&
               (a.m_float == b.m_float || (a.m_float != a.m_float && b.m_float != b.m_float)) &&
               a.m_bytes == b.m_bytes;
    }

private:
    TValue(TValueKind kind, int64_t i) : m_kind(kind), m_int(i) {}
    TValue(TValueKind kind, std::string bytes) : m_kind(kind), m_bytes(std::move(bytes)) {}

    TValueKind m_kind = TValueKind::Null;
    int64_t m_int = 0;
    double m_float = 0;
    std::string m_bytes;
};

}  // namespace korvex
