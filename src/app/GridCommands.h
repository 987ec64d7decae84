// TGridCommands: the table window's commands on its grid: the editing and multi-select modes
// and the cell clipboard of the "&Edit" menu with their keys. Owned by the window; it holds the window
// and reaches the grid and the shown dataset through it. UI thread.
#pragma once

class QKeyEvent;

namespace korvex {

class TField;
class TTableWindow;

class TGridCommands {
public:
    explicit TGridCommands(TTableWindow& window);

    // Editing mode: the check of "&Editing", the grid's dgEditing option, the status bevel.
    bool Editing() const { return m_editing; }
    void SetEditing(bool on);
    void EditingMnuClick() { SetEditing(!m_editing); }
    // Multi-select: the check of "&Multi Select" and the grid's dgMultiSelect option.
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool on);
    void MultiSelectMnuClick() { SetMultiSelect(!m_multiSelect); }

    // The cell clipboard on the current cell; each answers whether it acted (a command that
    // cannot act ends silently; engine errors reach the error box).
    bool CopyMnuClick();
    bool PasteMnuClick();
    bool CutMnuClick();
    bool DelMnuClick();

    // The clipboard keys, acting only while the grid has the focus; true when the key was
    // one of them and is taken.
    bool HandleClipboardKey(const QKeyEvent& event);
    // The grid is the window's active control and its in-place editor is not showing.
    bool GridHasFocus() const;
    // Enables the "&Edit" items exactly when they can act.
    void UpdateEditMenu();

private:
    // The current field of an open shown dataset while the editor is not showing.
    TField* CellField() const;
    // The field when it may be changed now: editing on and the field modifiable.
    TField* ChangeableField() const;
    // Puts the shown dataset into edit state unless editing or inserting; false on failure.
    bool EnterEditState() const;

    TTableWindow& m_window;
    bool m_editing = false;
    bool m_multiSelect = false;
};

}  // namespace korvex
