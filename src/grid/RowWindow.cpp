#include "grid/RowWindow.h"

#include <algorithm>

namespace korvex {

void TRowWindow::Place(int64_t top, int size, int64_t count) {
    size = std::max(size, 0);
    count = std::max<int64_t>(count, 0);
    top = std::clamp<int64_t>(top, 0, std::max<int64_t>(count - size, 0));
    if (top == m_top && size == m_size && count == m_count) return;
    m_top = top;
    m_size = size;
    m_count = count;
    Invalidate();
}

void TRowWindow::Follow(int64_t pos) {
    if (pos < m_top) {
        Place(pos, m_size, m_count);
    } else if (m_size > 0 && pos >= m_top + m_size) {
        Place(pos - m_size + 1, m_size, m_count);
    }
}

void TRowWindow::Invalidate() {
    m_rows.assign(static_cast<size_t>(Rows()), TRecord{});
    m_loaded.assign(static_cast<size_t>(Rows()), false);
}

int TRowWindow::Rows() const {
    return static_cast<int>(std::clamp<int64_t>(m_count - m_top, 0, m_size));
}

const TRecord& TRowWindow::Row(int row) {
    const auto i = static_cast<size_t>(row);
    if (i >= m_rows.size()) Invalidate();
    if (!m_loaded.at(i)) {
        m_rows[i].clear();
        if (m_reader) m_reader(m_top + row, m_rows[i]);
        m_loaded[i] = true;
    }
    return m_rows[i];
}

}  // namespace korvex
