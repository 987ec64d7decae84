// Type letters and index-option letters of the structure definition text. Each TFieldType has
// one letter (its position in kFieldTypeLetters is the type's ordinal) and a name shown in the
// field-type help and the structure editor.
#pragma once

#include <string>
#include <string_view>

#include "engine/FieldTypes.h"

namespace korvex {

// Position = TFieldType ordinal. Two types share "F": ftFloat and ftFmtMemo (reads as ftFloat).
inline constexpr std::string_view kFieldTypeLetters = "UASIWBFC$DT!*&+@MGFPO#^0123456789nhq";

char FieldTypeLetter(TFieldType type);
// "String", "Smallint", ... ("Unknown" for ftUnknown).
std::string FieldTypeName(TFieldType type);
// The type whose letter equals the token's first character upper-cased (first ordinal wins);
// ftUnknown for an empty token or no match. Lower-case-only letters (n, h, q) never match.
TFieldType FieldTypeFromLetter(std::string_view token);

// Letters in the order P, U, D, E, C; ixNonMaintained has none.
std::string IndexOptionsToLetters(TIndexOptions options);
// Every capital P, U, D, E or C anywhere in the text sets its option; other characters count
// for nothing (lower-case letters included).
TIndexOptions LettersToIndexOptions(std::string_view letters);

}  // namespace korvex
