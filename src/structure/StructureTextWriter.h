// Writing structure definition texts from field, index and referential-integrity
// definitions. Lines carry no line ends; whoever joins them ends each with CR LF.
#pragma once

#include <string>
#include <vector>

#include "engine/FieldTypes.h"
#include "structure/DefinitionLines.h"

namespace korvex {

// What a field line shows of an open field besides its definition.
struct TFieldDisplay {
    int DisplayWidth = 0;
    bool Visible = true;
    std::string DisplayLabel;
};

// "Field00", "Field01", ... "Field100".
std::string FieldLineKey(int position);

// The value of a field line: quoted name; type letter; size ("+precision" for float and
// currency); "R" when required; the display part ("" quoted when `display` is absent, else
// "width;visible;label" quoted).
std::string WriteFieldLine(const TFieldDef& def, const TFieldDisplay* display = nullptr);

// Appends "IxN=" lines, one per index.
void WriteIndexLines(const std::vector<TIndexDef>& indexDefs, TStringList& lines);

// The whole "RNN=" line of one referential-integrity link (number from 1).
std::string WriteIntegrityLine(int number, const TRintDesc& link);

// Appends "FieldNN=" lines for closed-table definitions (empty display parts).
void WriteFieldDefLines(const std::vector<TFieldDef>& fieldDefs, TStringList& lines);

// The lines joined, each ended by CR LF.
std::string JoinDefinitionLines(const TStringList& lines);

}  // namespace korvex
