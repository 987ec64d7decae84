// TMemoCommands: the memo windows of a table window: the list of the shown dataset's memo
// fields, "View &Memo" with its pick list, the memo window of the current cell (Enter with
// editing off, a double-click) and the placing of new memo windows beside the grid. The
// windows close when the dataset closes and with the table window. Owned by the window.
#pragma once

#include <string>
#include <vector>

#include <QPointer>

namespace korvex {

class TField;
class TFloatMemo;
class TTableWindow;

class TMemoCommands {
public:
    explicit TMemoCommands(TTableWindow& window);
    ~TMemoCommands();

    // With an open shown dataset: its memo fields, in field order, and "View &Memo" enabled
    // when there is one; without one: none, and every memo window closed.
    void RebuildMemoList();
    const std::vector<std::string>& MemoFields() const { return m_memoFields; }
    void MemoMnuClick();
    // The memo window of the field (the open one, or a new one placed beside the grid),
    // shown in front.
    TFloatMemo* ShowMemoWindow(const std::string& fieldName);
    // Opens the memo window of the grid's current cell when it is a memo field.
    bool ShowCurrentMemo();
    std::vector<TFloatMemo*> Windows() const;
    void CloseAll();

private:
    bool IsMemoField(const TField& field) const;
    void Place(TFloatMemo& memo);

    TTableWindow& m_window;
    std::vector<std::string> m_memoFields;
    std::vector<QPointer<TFloatMemo>> m_windows;
    QPointer<TFloatMemo> m_lastPlaced;
};

}  // namespace korvex
