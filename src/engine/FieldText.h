// The engine's text form of field values, used by the grid, exports, change scripts and
// every "value as text" and "text to value" of a field. Dates follow the process's short
// date format (default "dd.mm.yyyy"); numbers use "." and the general format with the
// fewest digits that read back to the same value. Not thread-safe to change the format while others read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/FieldTypes.h"
#include "engine/Value.h"

namespace korvex {

// Field text that does not read as a value of the field's kind.
constexpr uint16_t kErrInvalidValueText = 0x2506;
// A value of a kind the field cannot hold.
constexpr uint16_t kErrTypeMismatch = 0x2507;

struct TFormatSettings {
    // Letters d, m, y (1, 2 or 4 of a kind); anything else is a literal separator.
    std::string ShortDateFormat = "dd.mm.yyyy";
};

// The process-wide settings; whoever starts the process may change them before use.
TFormatSettings& FormatSettings();

// The kind of value a field of `type` holds.
TValueKind ValueKindFor(TFieldType type);

std::string DateToText(int32_t days);
std::string TimeToText(int32_t msecs);      // "hh:mm:ss", ".zzz" added when msecs are not whole
std::string DateTimeToText(int64_t msecs);  // date, one space, time
// Plain digits unless the exponent is below -4 or above 14 ("100000", "0.0001", "1e+15",
// "1e-05"), with the fewest digits that read back to the same value.
std::string FloatToText(double value);

// Null gives "". Text and bytes kinds give their bytes unchanged.
std::string ValueToText(const TValue& value);

// Reads `text` as a value for `def`; "" gives null. Throws EDBEngineError naming the field
// (kErrInvalidValueText, or kErrValueOutOfRange for a value the field cannot hold).
TValue ValueFromText(const TFieldDef& def, std::string_view text);

// Converts `value` to the kind `def` holds (Integer to Float, text to a date, …) and checks
// that it fits (integer ranges, text length, BCD digits). Throws like ValueFromText, or
// kErrTypeMismatch when the kinds do not convert.
TValue CoerceValue(const TFieldDef& def, const TValue& value);

}  // namespace korvex
