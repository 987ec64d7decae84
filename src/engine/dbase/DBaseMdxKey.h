// Keys of dBASE index tags as stored in index pages: character keys padded with spaces,
// numeric keys as 12-byte packed decimals, date keys as 8-byte Julian day numbers (.mdx), and
// the comparison of stored keys in a tag's order. Pure functions on bytes. Layouts:
// docs/formats/dbase.md "Production index".
#pragma once

#include <cstdint>
#include <string>

#include "engine/dbase/DBaseExpr.h"

namespace korvex {

struct TMdxKeyFormat {
    char Type = 'C';      // 'C', 'N' or 'D'
    int Length = 0;       // bytes of a key
    int DigitHint = 0;    // numeric keys on one N field: its width (stored in the digit count byte)
};

// The stored bytes of a key value. Character values longer than the key are cut to it (the key
// length is the expression's width, so only expressions of varying width are cut).
std::string EncodeMdxKey(const TExprValue& value, const TMdxKeyFormat& format);

// The number a numeric (packed decimal) or date key holds.
double DecodeMdxNumber(const std::string& key, char type);

// <0, 0, >0 as `a` sorts before, with or after `b` in ascending order.
int CompareMdxKeys(const std::string& a, const std::string& b, char type);

// The Julian day number of an engine day (0 for a blank date).
double JulianDayOf(int32_t days);

}  // namespace korvex
