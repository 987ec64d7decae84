// Comparison of engine values, shared by the in-memory driver's index orders and the
// dataset's Locate. Text compares byte-wise; "no case" folds ASCII letters only, since the
// bytes are in the table's code page and the engine does not know its letters.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/Value.h"

namespace korvex {

std::string UpperAscii(std::string_view text);
bool SameTextNoCase(std::string_view a, std::string_view b);

// Negative, zero or positive. A null sorts before every value; numbers of different kinds
// (Integer, Float, Decimal) compare by value; other kinds of different kind compare by kind.
int CompareValues(const TValue& a, const TValue& b, bool caseInsensitive = false);

// Whether `value` begins with `prefix` (text and bytes kinds; other kinds: equality).
bool ValueStartsWith(const TValue& value, const TValue& prefix, bool caseInsensitive);

// Whether `value` begins with `prefix` with both mapped through `map` byte by byte (a
// case-folding table of a code page); where both mapped bytes are 0 the comparison ends as a
// match. An empty value begins with nothing.
bool MappedStartsWith(std::string_view value, std::string_view prefix, const std::array<unsigned char, 256>& map);

// Compares two decimal texts ("-12.50", "3") by value.
int CompareDecimalText(std::string_view a, std::string_view b);

}  // namespace korvex
