// Table copy: appends the records of a source dataset to a destination dataset, each
// destination field fed by a source field or a constant as a copy mapping says. The mapping
// comes from a copy script (CopyScript.h) or from pairing fields by name or position. The
// walk reports to the thread's progress hook, so a progress window can abort it (EAbort);
// records posted before an error or an abort stay in the destination.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class TDataSet;
class TField;

// The copy mapping, built once per copy. Each entry feeds one destination field from a
// source field or, when Source is null, from a constant (none, or empty: nothing assigned).
struct TCopyTableSimpleInfo {
    struct TEntry {
        TField* Source = nullptr;
        TField* Dest = nullptr;
        std::optional<std::string> Constant;
    };
    std::vector<TEntry> Entries;
    TDataSet* Destination = nullptr;
};

// Mapping entries for the usable lines of a script, in script order: lines naming a missing
// destination field, or a missing source field, are skipped. Requires: both open.
TCopyTableSimpleInfo BuildCopyMapping(TDataSet& source, TDataSet& dest, std::string_view script);

// Pairs each source field with the destination field of the same name (any case) or at the
// same position. Requires: both open.
TCopyTableSimpleInfo PairFields(TDataSet& source, TDataSet& dest, bool byName);

// Appends one destination record from the source's current record and posts it; on any
// error the new record is cancelled and the error passes on.
void CopyRecord(const TCopyTableSimpleInfo& mapping);

// Opens both datasets and copies every source record through the script; the source is
// closed again afterwards when it was closed. With keepPosition the source returns to its
// current record.
void CopyWithScript(TDataSet& source, TDataSet& dest, std::string_view script, bool keepPosition);

// Opens both datasets and copies up to `limit` records (-1 all from the first; a positive
// limit starts at the current record) with fields paired by name or position. Nothing is
// copied when no pair is found. Answers what ForEachRecord answers (0 when nothing).
int64_t CopyByFields(TDataSet& source, TDataSet& dest, bool byName, int64_t limit,
                     bool keepPosition);

// The proposed script for copying `source` into `dest` (open or closed).
std::string ProposeCopyScript(TDataSet& source, TDataSet& dest);

}  // namespace korvex
