// TGridProgress: what a host shows while the grid runs a long loop over records (a Shift
// selection to the end of a large table, deleting many selected records). Begin and End pair
// on every path; Step answers false when the user stopped the loop, which then ends leaving
// the records it has not reached as they were.
#pragma once

#include <cstdint>

#include <QString>

namespace korvex {

class TGridProgress {
public:
    virtual ~TGridProgress() = default;
    virtual void Begin(const QString& what, int64_t total) = 0;
    virtual bool Step(int64_t done) = 0;
    virtual void End() = 0;
};

}  // namespace korvex
