// Guards that give back what a record loop takes from a dataset, on every path: the
// disabled controls and the position. Both leave the dataset usable when their destructor
// runs during an exception; neither throws from its destructor.
#pragma once

#include <exception>

#include "engine/DataSet.h"

namespace korvex {

// DisableControls now, EnableControls at the end of the scope.
class TDisableControlsGuard {
public:
    explicit TDisableControlsGuard(TDataSet& dataSet) : m_dataSet(dataSet) { m_dataSet.DisableControls(); }
    ~TDisableControlsGuard() {
        try {
            m_dataSet.EnableControls();
        } catch (...) {
            // An observer failed while being told; the controls are enabled all the same.
        }
    }
    TDisableControlsGuard(const TDisableControlsGuard&) = delete;
    TDisableControlsGuard& operator=(const TDisableControlsGuard&) = delete;

private:
    TDataSet& m_dataSet;
};

// Takes a bookmark of the current record and returns to it at the end of the scope (when
// the record still exists). An edit left open is posted on the normal path and cancelled
// when an exception is leaving the scope.
class TBookmarkGuard {
public:
    explicit TBookmarkGuard(TDataSet& dataSet)
        : m_dataSet(dataSet), m_bookmark(dataSet.GetBookmark()), m_exceptions(std::uncaught_exceptions()) {}
    ~TBookmarkGuard() {
        if (m_released) return;
        try {
            if (!m_dataSet.Active()) return;
            if (std::uncaught_exceptions() > m_exceptions) m_dataSet.Cancel();
            if (m_dataSet.BookmarkValid(m_bookmark)) m_dataSet.GotoBookmark(m_bookmark);
        } catch (...) {
            // Returning is a courtesy; a failure here must not replace the error in flight.
        }
    }
    TBookmarkGuard(const TBookmarkGuard&) = delete;
    TBookmarkGuard& operator=(const TBookmarkGuard&) = delete;

    const TBookmark& Bookmark() const { return m_bookmark; }
    // Stay wherever the dataset is at the end of the scope.
    void Release() { m_released = true; }

private:
    TDataSet& m_dataSet;
    TBookmark m_bookmark;
    int m_exceptions;
    bool m_released = false;
};

}  // namespace korvex
