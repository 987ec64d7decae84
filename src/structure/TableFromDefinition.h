// Tables made and re-indexed from structure definition texts, and the definitions of many
// table files collected into one text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "structure/DefinitionLines.h"

namespace korvex {

class TTable;

// Creates the table file `fileName` (its folder and name; the extension chooses the format,
// none means Paradox) from the named section, replacing an existing table of that name.
// Uses `table` when given (closing it first), else a table of its own. Display entries go to
// `display` when given; otherwise they are applied to the new table's fields once. False
// when the section is missing or has no fields; a field line the reader would skip raises
// ETextError naming it before anything changes (CheckFieldLines); engine errors propagate.
bool CreateTableFromDefinition(const std::string& fileName, std::string_view section,
                               std::string_view text, TStringList* display, TTable* table);

// Opens `table` (as it is set up: exclusive, type; `tableFile` is its file) and gives it the
// indexes of the section's index lines (ReplaceIndexes, IndexReplacement.h): new ones are
// built before old ones go, and a failure leaves the table with the indexes it had. A
// Paradox table's key stays as it is (changing it is a restructure). False when the section
// is missing; an engine error while building propagates.
bool RebuildIndexes(std::string_view section, std::string_view text, const std::string& tableFile,
                    TTable& table);

// Rebuilds the indexes of the Paradox table `fullName` from the section named after its file
// name. With probe, answers false when the table cannot be opened exclusively.
bool ReindexTable(const std::string& fullName, std::string_view text, bool probe);

// The definitions of the table files, each as a header "[NAME]", its lines and an empty line
// (index and referential-integrity lines only with indexesOnly). Tables that cannot be read
// leave no lines of their own; the text then ends with an empty line and "#" comment lines
// naming each failed table and its error; `failures`, when given, gets one line per failed
// table ("name: error").
TStringList CollectStructures(const std::vector<std::string>& tableFiles, bool indexesOnly,
                              TStringList* failures = nullptr);

}  // namespace korvex
