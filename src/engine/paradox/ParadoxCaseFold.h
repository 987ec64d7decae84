// The upper case in which case-insensitive Paradox indexes compare Alpha values: a language
// driver with weights of its own brings its own upper-case table; the byte-order sort orders
// ("ascii", "DBWINUS0") take the upper case of the table's code page. The tables are built-in
// or built once and live for the whole program: nobody owns or frees them.
// Facts and decisions: docs/formats/paradox.md, "Index marks".
#pragma once

#include <cstdint>

#include "engine/paradox/ParadoxCollation.h"

namespace korvex {

// The upper case (one byte per byte value) of `collation`'s Alpha values in a table of
// `codePage` (0: the code page the sort order was made for); nullptr when that code page is
// not one we know the letters of.
const uint8_t* PxUpperCaseTable(const TPxCollation& collation, int codePage);

// Whether the table upper-cases ASCII letters as ASCII does and keeps every other byte on its
// side of 0x80: then the values that fold to the same ASCII text are exactly those that equal
// it when the case of ASCII letters is ignored.
bool PxUpperCaseAgreesOnAscii(const uint8_t* upper);

}  // namespace korvex
