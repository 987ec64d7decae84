// Copy scripts: "DST=SRC" lines that say which destination field receives which source field
// or quoted constant when records are copied between tables, and the script proposed from
// two tables' fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/FieldTypes.h"

namespace korvex {

// One usable line of a copy script.
struct TCopyScriptLine {
    std::string Dest;
    std::string Source;    // empty for a constant
    bool IsConstant = false;
    std::string Constant;  // the unquoted text; empty assigns nothing
};

// Reads a script: lines trimmed; "DST" alone means DST=DST; "DST=" lines are ignored; a right
// side beginning with a double quote is a constant (doubled quotes stand for one, text after
// the closing quote is ignored); a line beginning with "[" (before trimming) ends the script.
std::vector<TCopyScriptLine> ParseCopyScript(std::string_view script);

// One "NAME=..." line per destination field, in order: NAME=NAME when the source has the
// field (any letter case), else an empty constant for string fields, 0 for integer fields,
// 0.0 for floating-point fields and nothing for the rest (AutoInc included).
std::string ProposeCopyScript(const std::vector<std::string>& sourceFieldNames,
                              const std::vector<TFieldDef>& destFieldDefs);

}  // namespace korvex
