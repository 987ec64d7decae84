// Reading structure definition texts: sections headed "[NAME]" holding "FieldNN=", "IxN=" and
// "RNN=" lines. The reader never raises errors of its own: lines it cannot use are skipped, a
// missing section or one without fields makes ParseStructureDefinition return false. Only a
// duplicate field name raises (EDBEngineError), as adding it to a table would. Callers that
// make tables from the text check its field lines first (CheckFieldLines).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/FieldTypes.h"
#include "structure/DefinitionLines.h"

namespace korvex {

// A table's field and index definitions as a definition text fills them.
struct TStructureDefs {
    std::vector<TFieldDef> FieldDefs;
    std::vector<TIndexDef> IndexDefs;
};

// Number of header lines; their names (between "[" and "]", or the trimmed rest of the line
// when there is no "]") are appended to `names` when given.
int ListDefinitionSections(std::string_view text, TStringList* names);

// The lines of the section headed "[" + name upper-cased + "]" (searched case-sensitively),
// verbatim, up to the next line beginning with "["; with an empty name and a text that does
// not begin with "[", every line of the text. `lines` is replaced; `firstLineNo`, when given,
// gets the number in `text` of the first of them (1-based). True when a line was taken.
bool ExtractDefinitionSection(std::string_view name, std::string_view text, TStringList& lines,
                              int* firstLineNo = nullptr);

// The section's lines whose first two characters are "ix" in any case (appended when a list
// is given). True when there was one.
bool ExtractIndexLines(std::string_view name, std::string_view text, TStringList* lines);

// Refuses a field line of the named section that ParseFieldLine would skip (no value, a name
// not in quotes or empty, a quote never closed, a type letter that is unknown or missing):
// raises ETextError naming the line's number in `text`, the line and the fault. Creating and
// restructuring call it first, so that no field is dropped without a word. Nothing happens
// when the section is missing.
void CheckFieldLines(std::string_view name, std::string_view text);

// Reads the value of a field line and adds its definition to `defs` (skipped when the type
// letter is unknown or the name empty). Returns the display entry "NAME=display text" when
// the line has a quoted display part, else "".
std::string ParseFieldLine(std::vector<TFieldDef>& defs, std::string_view value);

// Reads the value of an index line: quoted name, quoted field list, option letters. For an
// expression index the quoted list is the expression.
TIndexDef ParseIndexLine(std::string_view value);

// Replaces `defs` with the definitions of the named section (index definitions only when
// `withIndexes`; otherwise they are left alone). Display entries are appended to `display`
// when given. True when at least one field definition results.
bool ParseStructureDefinition(std::string_view name, std::string_view text, TStructureDefs& defs,
                              TStringList* display, bool withIndexes);

}  // namespace korvex
