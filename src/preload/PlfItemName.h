// Item names of a Pre-Load File. Names come from file names (UTF-8 here) and are compared
// and stored upper-cased; the directory holds at most 15 bytes of a name.
#pragma once

#include <string>

namespace korvex {

// Upper-cases ASCII letters and the Latin letters of U+00E0..U+017F in UTF-8 text; other
// bytes pass unchanged (so names in an 8-bit code page keep their non-ASCII bytes).
std::string UpperCaseItemName(const std::string& name);
bool SameItemName(const std::string& a, const std::string& b);
// The first 15 bytes, cut before a UTF-8 sequence that would not fit whole.
std::string CutItemName(const std::string& name);
// The item name of a table file: its name without folder and extension, upper-cased.
std::string TableItemName(const std::string& tableFileName);

}  // namespace korvex
