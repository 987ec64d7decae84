// Texts of change scripts (.csnv, .log; docs/formats/csnv.md): quoting, the value text of a
// field, the parts of a record line and the completeness test the readers use to join a
// record that spans several lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/FieldTypes.h"

namespace korvex {

class TDataSet;
class TField;

// Integer kinds, floating, currency and BCD.
bool IsNumericFieldType(TFieldType type);

// The text in double quotes, inner double quotes doubled.
std::string QuoteText(std::string_view text);

// The value text a change script holds for the field's current value. Numbers use "."
// whatever the locale; dates are day.month.year, times hour:minute:second[.ms], date and time
// both. Blob kinds give "*" (their content is not recorded).
std::string CsnvValueText(const TField& field);
// The "$B:" form of a blob's content, quoted (table compare records blobs this way).
std::string CsnvBlobText(const TField& field);

// A record line taken apart: its kind character, the key (quotes removed), where the key's
// quoted text starts and ends in the line, and the field list without ": (" and ")".
struct TCsnvLine {
    char Kind = 0;
    std::string Key;
    size_t KeyBegin = 0;
    size_t KeyEnd = 0;
    std::string FieldList;
};
// nullopt when the kind is not followed (after blanks) by a quoted key.
std::optional<TCsnvLine> ParseCsnvLine(std::string_view line);

// Whether a "+", "*" or "!" record is complete: a "(" after the key and balanced parentheses
// outside quoted texts.
bool CsnvRecordComplete(std::string_view text);

// A date value of a script: day.month.year (31, 12 and 1899 stand in for parts that are no
// numbers) and, for date-and-time fields, an optional time after a blank. Engine milliseconds
// (days * 86400000 + time); nullopt when the date does not exist.
std::optional<int64_t> ParseCsnvDateTime(std::string_view text, bool withTime);

// Reports a visited record to the thread's progress hook; throws EAbort when it asks to stop.
void StepProgress(TDataSet& dataSet, int64_t done);

}  // namespace korvex
