#include "transfer/RecordWalk.h"

#include <optional>

#include "engine/DataSet.h"
#include "engine/DataSetGuards.h"
#include "foundation/Errors.h"
#include "transfer/ProgressHook.h"

namespace korvex {

int64_t ForEachRecord(TDataSet& dataSet, const TRecordAction& action, int64_t limit,
                      bool keepPosition) {
    if (limit == 0) return 0;
    TProgressHook* const hook = CurrentProgressHook();
    TDisableControlsGuard controls(dataSet);
    std::optional<TBookmarkGuard> position;
    if (keepPosition) position.emplace(dataSet);
    if (limit < 0) dataSet.First();
    int64_t done = 0;
    while (!dataSet.Eof() && !dataSet.IsEmpty()) {
        action(dataSet);
        ++done;
        dataSet.Next();
        if (hook) {
            bool abort = false;
            hook->Progress(dataSet, done, abort);
            if (abort) throw EAbort();
        }
        if (limit > 0 && done >= limit) break;
    }
    return limit < 0 ? -1 : done;
}

}  // namespace korvex
