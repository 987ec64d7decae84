// TBookmarkList: the records selected in a data grid with dgMultiSelect, as the bookmarks of
// the grid's dataset, kept sorted by the dataset's bookmark comparison. Every change is put
// to the grid's OnMultiSelectChange first, which may refuse it. Owned by its grid; UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Errors.h"

namespace korvex {

class TDBGridP;
class TDataSet;

class EInvalidGridOperation : public EInvalidOperation {
public:
    using EInvalidOperation::EInvalidOperation;
};

enum class TGridSelectChange { scSelect, scUnselect, scClearAll, scDelete };

class TBookmarkList {
public:
    explicit TBookmarkList(TDBGridP& grid) : m_grid(grid) {}

    int Count() const { return static_cast<int>(m_items.size()); }
    const std::string& Item(int i) const { return m_items.at(static_cast<size_t>(i)); }
    bool Contains(const std::string& bookmark) const;

    // Whether the current record is selected. Throws EInvalidGridOperation on a closed dataset.
    bool CurrentRowSelected() const;
    // Selects or unselects the current record when the host accepts; false when refused (or
    // the record has no bookmark, as one being inserted).
    bool SetCurrentRowSelected(bool selected);
    // Empties the list; with `ask` the host may refuse (false). Nothing to do answers true.
    bool Clear(bool ask);
    // Adds records that are known not to be refused in one go (a long Shift selection with no
    // host to ask); each is put in its sorted place.
    void AddMany(std::vector<std::string> bookmarks);
    // Drops the bookmark at `i` (its record was deleted).
    void RemoveAt(int i);
    // Drops the bookmarks whose records are gone.
    void DropInvalid();

private:
    int Find(const std::string& bookmark, bool& found) const;
    TDataSet& DataSet() const;
    void Changed();

    TDBGridP& m_grid;
    std::vector<std::string> m_items;
    // The last lookup: the bookmark, its place and whether it was there.
    mutable std::string m_cacheBookmark;
    mutable int m_cacheIndex = -1;
    mutable bool m_cacheFound = false;
};

}  // namespace korvex
