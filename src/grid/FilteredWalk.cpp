#include "grid/FilteredWalk.h"

namespace korvex {

TQuietWalk::TQuietWalk(TDataSet& dataSet)
    : m_dataSet(dataSet), m_afterScroll(std::move(dataSet.AfterScroll)),
      m_bookmark(dataSet.GetBookmark()), m_eof(dataSet.Eof()), m_bof(dataSet.Bof()) {
    m_dataSet.AfterScroll = nullptr;
    m_dataSet.DisableControls();
}

TQuietWalk::~TQuietWalk() {
    try {
        if (m_dataSet.Active() && m_dataSet.BookmarkValid(m_bookmark)) {
            m_dataSet.GotoBookmark(m_bookmark);
            // Stepping off the end sets the flag again without moving; should a record have
            // come after all, step back onto ours.
            if (m_eof && m_dataSet.MoveBy(1) != 0) m_dataSet.MoveBy(-1);
            if (m_bof && m_dataSet.MoveBy(-1) != 0) m_dataSet.MoveBy(1);
        }
    } catch (...) {
        // The record stays where the failure left it; the controls come back regardless.
    }
    try {
        m_dataSet.EnableControls();
    } catch (...) {
        // An observer failed while being told; the controls are enabled all the same.
    }
    m_dataSet.AfterScroll = std::move(m_afterScroll);
}

std::vector<int64_t> TQuietWalk::Neighbours(int direction, int count) {
    std::vector<int64_t> positions;
    if (m_bookmark.empty()) return positions;
    try {
        while (static_cast<int>(positions.size()) < count && m_dataSet.MoveBy(direction) != 0)
            positions.push_back(m_dataSet.RecNo() - 1);
    } catch (...) {
        m_dataSet.GotoBookmark(m_bookmark);
        throw;
    }
    m_dataSet.GotoBookmark(m_bookmark);
    return positions;
}

int64_t CountAcceptedRecords(TDataSet& dataSet, const std::function<void(int64_t)>& progress) {
    TQuietWalk walk(dataSet);
    int64_t count = 0;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        if (++count % TDataSet::kScanProgressStep == 0 && progress) progress(count);
    return count;
}

}  // namespace korvex
