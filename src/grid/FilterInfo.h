// TFilterInfo: one column's filter condition, read once from the text the user typed into
// the column's filter cell and then tested against each record the dataset reads. The text
// is turned into the table's own bytes (and upper-cased through its code page) when it is
// read, so a test compares raw field bytes without converting a record. Owned by its column;
// UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/CodePage.h"

namespace korvex {

class TDataSet;
class TField;

enum class TFilterKind : uint8_t { Prefix = 0, Mask, Integer, Float, Date, Boolean };

struct TFilterInfo {
    const TDataSet* DataSet = nullptr;  // the dataset the condition was read for
    TField* Field = nullptr;            // the field tested
    std::string Pattern;                // table bytes; a mask upper-cased through UpperTable
    bool Negate = false;
    TFilterKind Kind = TFilterKind::Prefix;
    int64_t IntValue = 0;  // integer; days for a date; 0/1 for a boolean
    double FloatValue = 0;
    bool Parsed = false;
    bool Empty = true;
    // The text holds a character the table's code page lacks: no value can match it.
    bool Unmatchable = false;
    TByteTable UpperTable{};

    bool Active() const { return Parsed && !Empty; }
};

// Reads `text` (UTF-8, as typed) for `field` of a table in `codePage` (0: the program's ANSI
// code page) into `info`. Never throws: a text the field's kind does not read leaves an empty
// condition (no filter); a field kind without filters leaves it unparsed.
void ParseFilterText(TFilterInfo& info, TField* field, const std::string& text, int codePage);

// Whether the field's value in the current record passes the condition (its negation
// applied). Requires: info.Active(). Throws what reading the field throws.
bool FilterAccepts(const TFilterInfo& info);

// "*" matches any run of bytes (also none), "?" any one byte, every other byte itself.
bool MaskMatches(const std::string& value, const std::string& mask);

}  // namespace korvex
