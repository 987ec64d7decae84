// Walking a filtered dataset for the grid: which records the filter accepts is known only by
// moving the dataset's cursor onto them. TQuietWalk moves it with the controls disabled and
// the scroll event parked, and puts back the record, Eof and Bof on every path, so the walk
// looks to everyone else as if nothing moved. UI thread; the dataset must be in browse state.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/DataSet.h"

namespace korvex {

class TQuietWalk {
public:
    explicit TQuietWalk(TDataSet& dataSet);
    ~TQuietWalk();
    TQuietWalk(const TQuietWalk&) = delete;
    TQuietWalk& operator=(const TQuietWalk&) = delete;

    // Driver positions of up to `count` accepted records from the starting one in `direction`
    // (+1 or -1), nearest first, the starting record not included. Returns to the start.
    std::vector<int64_t> Neighbours(int direction, int count);

private:
    TDataSet& m_dataSet;
    TDataSetNotifyEvent m_afterScroll;
    TBookmark m_bookmark;
    bool m_eof, m_bof;
};

// The records the filter accepts, counted by walking them all; `progress` hears the count every
// TDataSet::kScanProgressStep records and may throw (EAbort) to stop. Leaves the record as it was.
int64_t CountAcceptedRecords(TDataSet& dataSet, const std::function<void(int64_t)>& progress);

}  // namespace korvex
