#include "grid/BookmarkList.h"

#include <algorithm>

#include "engine/DataSet.h"
#include "grid/DBGridP.h"

namespace korvex {

TDataSet& TBookmarkList::DataSet() const {
    if (!m_grid.LinkActive()) throw EInvalidGridOperation("Cannot perform this operation on a closed dataset");
    return *m_grid.DataSet();
}

void TBookmarkList::Changed() {
    m_cacheIndex = -1;
    m_cacheBookmark.clear();
    m_grid.SelectionChanged();
}

int TBookmarkList::Find(const std::string& bookmark, bool& found) const {
    // Every change of the list empties the cache, so a cached place still holds.
    if (m_cacheIndex >= 0 && bookmark == m_cacheBookmark) {
        found = m_cacheFound;
        return m_cacheIndex;
    }
    const TDataSet& ds = DataSet();
    int low = 0, high = Count() - 1;
    found = false;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int c = ds.CompareBookmarks(m_items[static_cast<size_t>(middle)], bookmark);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0) {
                found = true;
                low = middle;
                break;
            }
        }
    }
    m_cacheBookmark = bookmark;
    m_cacheIndex = low;
    m_cacheFound = found;
    return low;
}

bool TBookmarkList::Contains(const std::string& bookmark) const {
    if (bookmark.empty() || m_items.empty() || !m_grid.LinkActive()) return false;
    bool found = false;
    Find(bookmark, found);
    return found;
}

bool TBookmarkList::CurrentRowSelected() const {
    const TDataSet& ds = DataSet();
    return Contains(ds.GetBookmark());
}

bool TBookmarkList::SetCurrentRowSelected(bool selected) {
    const std::string bookmark = DataSet().GetBookmark();
    if (bookmark.empty()) return false;
    bool found = false;
    const int at = Find(bookmark, found);
    if (found == selected) return true;
    if (!m_grid.AskSelectChange(selected ? TGridSelectChange::scSelect : TGridSelectChange::scUnselect, at,
                                selected))
        return false;
    if (selected) m_items.insert(m_items.begin() + at, bookmark);
    else m_items.erase(m_items.begin() + at);
    Changed();
    return true;
}

bool TBookmarkList::Clear(bool ask) {
    if (m_items.empty()) return true;
    if (ask && !m_grid.AskSelectChange(TGridSelectChange::scClearAll, -1, false)) return false;
    m_items.clear();
    Changed();
    return true;
}

void TBookmarkList::AddMany(std::vector<std::string> bookmarks) {
    if (bookmarks.empty()) return;
    const TDataSet& ds = DataSet();
    const auto less = [&ds](const std::string& a, const std::string& b) { return ds.CompareBookmarks(a, b) < 0; };
    const auto equal = [&ds](const std::string& a, const std::string& b) { return ds.CompareBookmarks(a, b) == 0; };
    std::sort(bookmarks.begin(), bookmarks.end(), less);
    bookmarks.erase(std::unique(bookmarks.begin(), bookmarks.end(), equal), bookmarks.end());
    std::vector<std::string> merged;
    merged.reserve(m_items.size() + bookmarks.size());
    std::merge(std::make_move_iterator(m_items.begin()), std::make_move_iterator(m_items.end()),
               std::make_move_iterator(bookmarks.begin()), std::make_move_iterator(bookmarks.end()),
               std::back_inserter(merged), less);
    merged.erase(std::unique(merged.begin(), merged.end(), equal), merged.end());
    m_items = std::move(merged);
    Changed();
}

void TBookmarkList::RemoveAt(int i) {
    m_items.erase(m_items.begin() + i);
    Changed();
}

void TBookmarkList::DropInvalid() {
    if (!m_grid.LinkActive()) return;
    const TDataSet& ds = DataSet();
    const auto gone = std::remove_if(m_items.begin(), m_items.end(),
                                     [&ds](const std::string& b) { return !ds.BookmarkValid(b); });
    if (gone == m_items.end()) return;
    m_items.erase(gone, m_items.end());
    Changed();
}

}  // namespace korvex
