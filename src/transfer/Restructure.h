// RestructureTable: changes a table to match a structure definition, keeping its data, with
// the least work the differences need: an AutoInc switch patched into the table file, an
// index rebuild, or a new table built under a work name (NEW_...), filled with the records,
// and swapped in while the old table waits under OLD_... until the swap succeeded. The
// engine lives beside the table copy it uses. See docs/restructure.md.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/Table.h"
#include "structure/DefinitionLines.h"

namespace korvex {

class TTable;

enum TRestructureResult : int {
    rsRestructured = 0,
    rsNoChange = 1,
    rsBadInput = 2,      // table file missing, a field line that reads as no field, or the
                         // comparison failed
    rsFailed = 3,        // error text set
    rsNotExclusive = 4,  // the table could not be opened exclusively
    rsDeclined = 5,      // the user declined to lose field contents
};

// Asked with the names of the table's fields the new structure drops; true goes on.
using TConfirmFieldLoss = std::function<bool(TTable& table, const TStringList& lostFields)>;

// The table-level operations of a rebuild; tests replace them to make a step fail.
struct TRestructureSteps {
    std::function<void(TTable&)> CreateTable = [](TTable& t) { t.CreateTable(); };
    std::function<void(TTable&, const std::string&)> RenameTable =
        [](TTable& t, const std::string& name) { t.RenameTable(name); };
    std::function<void(TTable&)> DeleteTable = [](TTable& t) { t.DeleteTable(); };
    // Between Paradox tables whose kept fields are unchanged, the records are copied by their
    // bytes, block by block (TTableDriver::FillByBlocks); off, every rebuild copies record by
    // record.
    bool BlockCopy = true;
};

// The work-table paths for `tablePath` and number n: NEW_ and OLD_ (n = 0) or NEW_n_ and
// OLD_n_ before the file name.
std::string WorkTablePath(const std::string& tablePath, const char* prefix, int n);

// The outcome of a restructure: a TRestructureResult, and its text: why it failed, or what a
// rebuild left out (an index dropped with its field, the validity checks).
struct TRestructureOutcome {
    int Result = rsFailed;
    std::string Text;
};

// Restructures `table` as RestructureTable does, and returns the outcome; the last error text
// is left alone.
TRestructureOutcome RestructureTableOutcome(std::string_view section, std::string_view text, const std::string& tablePath,
                                            const TConfirmFieldLoss& confirm, TTable& table,
                                            const TRestructureSteps& steps = {});

// Restructures `table` (its file is `tablePath`, or the table's own path when empty) to the
// named section of `text`. Returns a TRestructureResult; RestructureErrorText() tells why
// it failed (the outcome's text, kept as the last error text). The table gets back its exclusive flag and open state. The records are never
// lost: whatever fails, they are whole in the table or, when even renaming back failed, in
// the OLD_ table that the raised error names. After a rebuild that dropped an index (its
// field was dropped) or the table's validity file, RestructureErrorText() says so.
int RestructureTable(std::string_view section, std::string_view text, const std::string& tablePath,
                     const TConfirmFieldLoss& confirm, TTable& table,
                     const TRestructureSteps& steps = {});

}  // namespace korvex
