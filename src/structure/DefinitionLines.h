// Small text pieces the structure definition writer and reader share: line splitting that
// accepts CR, LF and CR LF, quoting with doubled quotes, and the upper-casing of table names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

using TStringList = std::vector<std::string>;

// The lines of a text; a line ends at CR, at LF or at the end of the text, and CR LF counts
// as one line end. A final line end adds no empty line.
TStringList SplitDefinitionLines(std::string_view text);

// The text in double quotes with every inner double quote doubled.
std::string QuoteDoubled(std::string_view text);

// Equal ignoring the case of the ASCII letters a to z (file names, format keys).
bool SameAsciiNoCase(std::string_view a, std::string_view b);

// Blanks of the definition text: space, tab, CR and LF.
inline bool IsDefinitionBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
std::string_view TrimBlanks(std::string_view text);

// A decimal integer (blanks around it and a leading "+" allowed), or 0 when the text is not
// one.
int IntOrZero(std::string_view text);

}  // namespace korvex
