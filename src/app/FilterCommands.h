// TFilterCommands: the table window's column-filter commands: "&Filters..." (F6) shows the
// grid's filter row and makes the grid the shown dataset's record filter, "Filters Off"
// (Shift+F6) hides the row and clears every filter, and "&Instant" / "&Slow" choose when the
// filters are evaluated again. Owned by the window. UI thread.
#pragma once

namespace korvex {

class TColumn;
class TTableWindow;

class TFilterCommands {
public:
    explicit TFilterCommands(TTableWindow& window);

    bool FiltersMode() const { return m_filters; }
    void SetFiltersMode(bool on);
    void FiltersItemClick() { SetFiltersMode(true); }
    void FiltersOffItemClick() { SetFiltersMode(false); }
    void FuInstantItemClick();
    void fuFieldItemClick();
    // A column's filter changed: the record count is not known until it is counted again.
    void GridFiltersChanged(TColumn* column, bool post);

private:
    TTableWindow& m_window;
    bool m_filters = false;
};

}  // namespace korvex
