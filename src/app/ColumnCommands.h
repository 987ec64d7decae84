// TColumnCommands: the table window's commands on its grid's columns: "&Autosize columns"
// (widths from the labels and the first records) and "View column" (a pick list that takes
// the grid to a column). Owned by the window; UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QStringList>

namespace korvex {

class TDataSet;
class TTableWindow;

// The display widths (characters) "&Autosize columns" gives the fields of `dataSet`, in field
// order; a blob field keeps its width. Reads at most kAutoSizeRecords records from the first,
// leaving the dataset on its last; `tick` runs between records and may throw to stop.
// `indexFields`: the names whose label counts two characters more (the index marker).
inline constexpr int64_t kAutoSizeRecords = 1024;
std::vector<int> AutoSizeWidths(TDataSet& dataSet, const QStringList& indexFields,
                                const std::function<void(int64_t read)>& tick);

class TColumnCommands {
public:
    explicit TColumnCommands(TTableWindow& window);

    void AutoSizeMnuClick();
    void Viewcolumn1Click();
    // Enables the items exactly when they can act.
    void UpdateMenu();

private:
    TTableWindow& m_window;
};

}  // namespace korvex
