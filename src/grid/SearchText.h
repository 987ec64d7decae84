// The incremental search's reading of typed text: the accent-folding table of a code page
// (the Czech accented letters to their base letters, every other code of 128 and above to 0,
// which ends a comparison there), the same table with ASCII letters upper-cased, and the
// reading of a typed date (day, month, year in that order). Values; any thread.
#pragma once

#include <cstdint>
#include <optional>

#include <QChar>
#include <QString>

#include "foundation/CodePage.h"

namespace korvex {

// Bytes below 128 stay; á, č, ď, é, ě, í, ľ, ň, ó, ř, š, ť, ú, ů, ý, ž (either case) of the
// code page become their base letters, every other byte 0. Code page 0: the program's own.
TByteTable AccentFoldTable(int codePage);
// The table the search compares with under folding: the folding table followed by ASCII
// upper-casing, except that a byte the fold sends to 0 keeps its code page's upper case, so
// that letters outside the fold never match one another.
TByteTable FoldUpperTable(int codePage);

// The date separator of the short date format ("." for "dd.mm.yyyy").
QChar DateSeparator();

// Every character that is neither a digit nor `separator` counts as a blank; the text before
// the first separator is the day, up to the second the month, the rest the year (blank or not
// a number: 0). Day or month 0 is no date; year 0 is `currentYear`, a year below 100 is
// 1950-2049. Answers the engine's days, or nullopt when the date does not exist.
std::optional<int32_t> ReadSearchDate(const QString& text, QChar separator, int currentYear);

}  // namespace korvex
