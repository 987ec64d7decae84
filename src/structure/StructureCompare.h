// Comparing a structure definition with a table's own definition text, to find the least
// work a restructure needs: nothing, an AutoInc switch, an index rebuild or a full rebuild.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "structure/DefinitionLines.h"

namespace korvex {

class TTable;

// Comparison flags.
enum : uint8_t {
    cfFailed = 0x01,         // the comparison could not be made (error text set)
    cfSerial = 0x02,         // a field switches between AutoInc (+) and Integer (I)
    cfFieldsAdded = 0x04,    // field lines beyond the table's last field
    cfFieldsRemoved = 0x08,  // table fields beyond the definition's last field line
    cfFieldsSkipped = 0x10,  // a field was found further down the table's fields
    cfFieldsChanged = 0x20,  // any other field difference (new or renamed, type, size)
    cfIndexes = 0x80,        // the index definitions differ
};

// Compares the lines of a definition section (`newLines`) with the lines written from the
// table (`oldLines`). Field lines are paired in order by name; required flags, precisions
// and display parts are not compared. Index lines are compared as sets, ignoring case.
uint8_t CompareDefinitionLines(const TStringList& newLines, const TStringList& oldLines);

// The outcome of comparing a definition with a table: its flags, and why it could not be made
// when cfFailed is among them.
struct TStructureComparison {
    uint8_t Flags = 0;
    std::string Error;
};

// Compares the named section of the text with the table's own structure (the table is
// opened for it). cfFailed, with the error, when the table cannot be opened or either side
// cannot be read.
TStructureComparison CompareTableStructure(std::string_view section, std::string_view text, TTable* table);
// The same, with the error kept as the last error text (below).
uint8_t CompareStructure(std::string_view section, std::string_view text, TTable* table);

// The last error text of CompareStructure and RestructureTable, shown by their callers after
// the result: a thin layer over the outcomes the functions above and RestructureTableOutcome
// return.
const std::string& RestructureErrorText();
void SetRestructureErrorText(std::string text);

}  // namespace korvex
