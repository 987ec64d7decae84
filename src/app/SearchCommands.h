// TSearchCommands: the table window's incremental search: one TIncSearch on the window's
// grid, started by typing while editing is off, by "&Search" (F7) with an empty box and by
// "Search a&gain" (Shift+F7) with the last text searched. Typing does not search while the
// filter row is current. Owned by the window. UI thread.
#pragma once

#include <memory>

#include <QString>

namespace korvex {

class TIncSearch;
class TTableWindow;

class TSearchCommands {
public:
    explicit TSearchCommands(TTableWindow& window);
    ~TSearchCommands();

    TIncSearch& IncSearch() const { return *m_search; }
    void IncSearchMnuClick();
    void SearchAgainMnuClick();
    // Editing off: typing in the grid starts a search.
    void SetEditing(bool on);
    const QString& LastSearchText() const { return m_lastText; }
    // Both items are enabled exactly when they can act: the shown dataset browses (a record
    // being edited is not searched away from), and Search again has a text.
    void UpdateMenu();

private:
    TTableWindow& m_window;
    std::unique_ptr<TIncSearch> m_search;
    QString m_lastText;
};

}  // namespace korvex
