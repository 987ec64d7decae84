// Structure definition texts to and from datasets and tables: the field, index and
// referential-integrity lines of a table, definitions read into a table's FieldDefs and
// IndexDefs, and display settings applied to the fields of an open dataset.
#pragma once

#include <string_view>

#include "structure/DefinitionLines.h"

namespace korvex {

class TDataSet;
class TField;
class TTable;

// Appends the dataset's field lines (from its fields when open, with display parts; from its
// field definitions when closed) and, for a table, its index and referential-integrity lines.
// Adds no header. False when no dataset is given.
bool WriteTableStructure(TDataSet* dataSet, TStringList& lines);

// The value of a field line for an open field: its size, required flag and display settings.
std::string WriteFieldLine(const TField& field);

// Appends one "RNN=" line per referential-integrity link of the table (opened for the call
// when closed, and closed again). Answers the number of links; 0 when it cannot be opened.
int WriteIntegrityLines(TTable& table, TStringList* lines);

// Closes the table and replaces its field definitions (and, with indexes, its index
// definitions) by the named section of the text. True when a field definition results.
bool ParseStructureDefinition(std::string_view name, std::string_view text, TTable& table,
                              TStringList* display, bool withIndexes);

// Reads an index line's value into the table's index definitions or, with addToTable, builds
// the index on the table.
void ParseIndexLine(TTable& table, std::string_view value, bool addToTable);

// Applies "NAME=width;visible;label;edit mask" entries to the fields of an open dataset
// (names ignoring case). An invalid width keeps the field's width; a visible part other
// than "0" shows the field.
void ApplyFieldDisplayInfo(TDataSet& dataSet, const TStringList& display);

}  // namespace korvex
