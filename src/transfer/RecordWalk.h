// ForEachRecord: the record loop of exports, copies and restructures. It keeps the dataset's
// controls disabled for the walk, optionally returns to the starting record, and reports to
// the calling thread's progress hook (ProgressHook.h) after every record.
#pragma once

#include <cstdint>
#include <functional>

namespace korvex {

class TDataSet;

using TRecordAction = std::function<void(TDataSet&)>;

// Calls `action` for records of `dataSet`, moving to the next record after each.
// - limit 0: nothing; answers 0.
// - limit < 0: every record from the first (the walk moves to the first); answers -1.
// - limit > 0: at most that many from the current record; answers the number visited.
// With keepPosition the dataset returns to its starting record at the end, on every path.
// A progress hook that sets its abort flag ends the walk with EAbort.
// Requires: dataSet open.
int64_t ForEachRecord(TDataSet& dataSet, const TRecordAction& action, int64_t limit,
                      bool keepPosition);

}  // namespace korvex
