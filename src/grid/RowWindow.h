// TRowWindow: the records a grid shows, and only those: a window of consecutive positions
// of a table driver's current order, read when the window moves. Memory depends on the
// window's height, never on the table's size. No Qt; not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/TableDriver.h"

namespace korvex {

class TRowWindow {
public:
    // Reads the record at a driver position; throws what the driver throws.
    using TReader = std::function<void(int64_t pos, TRecord& out)>;

    explicit TRowWindow(TReader reader = {}) : m_reader(std::move(reader)) {}
    void SetReader(TReader reader) { m_reader = std::move(reader); }

    // Places the window: `top` is the first position shown, `size` the rows that fit, `count`
    // the records there are. The top is moved so that the window stays within the records.
    void Place(int64_t top, int size, int64_t count);
    // Moves the window as little as possible so that `pos` is inside it.
    void Follow(int64_t pos);
    // Forgets what was read (records changed); they are read again on demand.
    void Invalidate();

    int64_t Top() const { return m_top; }
    int Size() const { return m_size; }
    int64_t Count() const { return m_count; }
    // Rows actually shown: the size, or fewer near the end of a short table.
    int Rows() const;
    // The record of a row of the window. Requires: 0 <= row < Rows().
    const TRecord& Row(int row);

private:
    TReader m_reader;
    int64_t m_top = 0;
    int m_size = 0;
    int64_t m_count = 0;
    std::vector<TRecord> m_rows;
    std::vector<bool> m_loaded;
};

}  // namespace korvex
