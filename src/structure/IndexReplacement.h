// Replacing the indexes of an open table by those of a definition without leaving the table
// without indexes: every index the definition adds is built before any index it drops goes,
// and a failure anywhere takes back what was added and builds again what was dropped.
// Indexes the definition keeps as they are stay untouched (an index serving a link, too).
#pragma once

#include <vector>

#include "engine/FieldTypes.h"

namespace korvex {

class TTable;

// Whether the two definitions describe the same index (names, fields and expressions
// compared without regard to case; an unnamed index is named after its fields).
bool SameIndex(const TIndexDef& a, const TIndexDef& b);

// Whether `wanted` gives the table another primary key than it has (none counts as one).
// Requires: the table is open.
bool PrimaryKeyChanges(TTable& table, const std::vector<TIndexDef>& wanted);

// Gives the table exactly the indexes of `wanted`. Requires: the table is open exclusively.
// A change of a Paradox table's key is refused up front (it reorders the records: a
// restructure). On failure the error of the failing step propagates and the table has the
// indexes it had before, rebuilt where they had to go.
void ReplaceIndexes(TTable& table, const std::vector<TIndexDef>& wanted);

}  // namespace korvex
