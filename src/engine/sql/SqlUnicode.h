// Text inside SQL is UTF-8: table text is converted from and back to its table's code page
// here (foundation/CodePage.h), and the Unicode-aware UPPER, LOWER and NOCASE that SQL text
// needs beyond ASCII. A table that names no code page, or one without a built-in table, is
// read and written in the program's ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

// The code page table text is converted with: `codePage` when supported, else the ANSI one.
int SqlTextCodePage(int codePage);

// Bytes the code page leaves undefined read as U+FFFD.
std::string TableTextToUtf8(std::string_view bytes, int codePage);
// Throws EDBEngineError (kErrValueOutOfRange) for a character the code page lacks.
std::string Utf8ToTableText(std::string_view utf8, int codePage);

// The same, with "?" for each character the code page lacks (for showing, never for storing).
std::string Utf8ToTableTextLossy(std::string_view utf8, int codePage);

std::string UpperUtf8(std::string_view utf8);
std::string LowerUtf8(std::string_view utf8);
// Negative, zero or positive, comparing upper-cased code points.
int CompareUtf8NoCase(std::string_view a, std::string_view b);

}  // namespace korvex
