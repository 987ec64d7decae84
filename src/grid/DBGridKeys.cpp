// TDBGridP: the keys of the grid, moving between records and columns, inserting and undoing.
#include <algorithm>
#include <cstdint>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

#include "engine/DataSet.h"
#include "foundation/ui/CommandGuard.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/DBGridInplaceEdit.h"
#include "grid/TableText.h"

namespace korvex {

namespace {

// Tells whether there is an open change to cancel; in browse state UndoEdit leaves the data set
// alone.
bool EditingOrInserting(const TDataSet& ds) {
    return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

}  // namespace

// Returns true when the key was used up. Keys with Ctrl are settled in a switch of their own that
// returns on each path, so the second switch sees only keys without it. The link is tested first
// because helpers such as PriorRow and NextRow use DataSet() without a test.
bool TDBGridP::HandleKey(const QKeyEvent& event) {
    if (!LinkActive()) return false;
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier;
    // At least 1, so a page key still moves when the window has no rows.
    const int rows = std::max(1, m_model->WindowSize());
    const int last = m_columns.Count() - 1;
    const int key = event.key();
    if (ctrl) {
        // A negative current row counts as 0. With 10 rows shown and row 3 current, Ctrl+Up moves
        // by -3 to row 0, and Ctrl+Down by 10 - 3 - 1 = 6 to row 9.
        const int row = std::max(0, m_model->CurrentRow());
        switch (key) {
            case Qt::Key_Up:
            case Qt::Key_PageUp:
                ClearSelection();
                MoveRecord(-row);  // to the top row shown
                return true;
            case Qt::Key_Down:
            case Qt::Key_PageDown:
                ClearSelection();
                MoveRecord(m_model->rowCount() - row - 1);  // to the bottom row shown
                return true;
            case Qt::Key_Home:
            case Qt::Key_End:
                // With Shift the selection reaches to the first or last record.
                if (shift && (Options & dgMultiSelect)) {
                    ExtendSelection(key == Qt::Key_Home ? INT64_MIN : INT64_MAX);
                    return true;
                }
                ClearSelection();
                MoveRecord(key == Qt::Key_Home ? INT64_MIN : INT64_MAX);
                return true;
            case Qt::Key_Left: SelectColumnIndex(m_lockedCols); return true;
            case Qt::Key_Right: SelectColumnIndex(last); return true;
            case Qt::Key_Insert:
            case Qt::Key_C:
                if (EditorShowing()) return false;
                CopyCellText();
                return true;
            case Qt::Key_Delete: DeleteRecord(); return true;
            case Qt::Key_V:
                if (EditorShowing()) return false;
                PasteIntoEditor();
                return true;
            default: return false;
        }
    }
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (alt || !(Options & dgTabs)) return false;
            // Shift+Tab can be reported as Backtab or as Tab with Shift; both go backward.
            TabMove(key == Qt::Key_Tab && !shift);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (Options & dgEnterIsTab) {
                TabMove(true);
            } else if (EditorShowing()) {
                // When the text can't be written back the editor stays open, so what was typed
                // isn't lost.
                if (WriteEdit()) HideEditor();
            } else {
                ShowEditor();
            }
            return true;
        case Qt::Key_Escape: UndoEdit(); return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const int64_t distance = key == Qt::Key_PageUp ? -rows : rows;
            if (shift && (Options & dgMultiSelect)) {
                ExtendSelection(distance);
            } else {
                ClearSelection();
                MoveRecord(distance);
            }
            return true;
        }
        case Qt::Key_Home:
        case Qt::Key_End:
            // With at most one column outside the locked ones, or with whole rows selected, there
            // is no column to jump to, so the keys move through the records.
            if (m_lockedCols >= last || (Options & dgRowSelect)) {
                ClearSelection();
                MoveRecord(key == Qt::Key_Home ? INT64_MIN : INT64_MAX);
            } else {
                SelectColumnIndex(key == Qt::Key_Home ? m_lockedCols : last);
            }
            return true;
        case Qt::Key_Left:
            if (Options & dgRowSelect) PriorRow(false);
            else SelectColumnIndex(m_currentColumn - 1);
            return true;
        case Qt::Key_Right:
            if (Options & dgRowSelect) NextRow(false);
            else SelectColumnIndex(m_currentColumn + 1);
            return true;
        case Qt::Key_Up: PriorRow(shift); return true;
        case Qt::Key_Down: NextRow(shift); return true;
        case Qt::Key_Insert:
            if (shift) {
                if (!EditorShowing()) PasteIntoEditor();
                return true;
            }
            InsertRecord();
            return true;
        case Qt::Key_F2:
            if (mods != Qt::NoModifier || ReadOnly) return false;
            return ShowEditor();
        default: return false;
    }
}

// Text in the open editor isn't in the data set yet, so both have to be asked. Only a new record
// that passes this test may be dropped by NextRow and PriorRow without losing input.
bool TDBGridP::Untouched() const {
    const TDataSet& ds = *DataSet();
    return !ds.Modified() && !(EditorShowing() && m_editor->isModified());
}

// LinkActive stands first because it guards the use of `ds` behind it. Either dgEditing or
// dgRowSelect is enough among the options.
bool TDBGridP::CanAutoAppend() const {
    const TDataSet* ds = DataSet();
    return LinkActive() && ds->CanModify() && !ReadOnly && !(Options & dgDisableAutoAppend) &&
           (Options & (dgEditing | dgRowSelect));
}

void TDBGridP::PriorRow(bool select) {
    TDataSet& ds = *DataSet();
    // An untouched new record at the end is given up, and cancelling it takes the place of the
    // step up.
    if (ds.State() == TDataSetState::dsInsert && Untouched() && ds.Eof()) {
        HideEditor();
        RunCommand([&ds] { ds.Cancel(); });
        return;
    }
    MoveOne(-1, select);
}

void TDBGridP::NextRow(bool select) {
    TDataSet& ds = *DataSet();
    // Elsewhere than at the end, cancelling an untouched new record replaces the step down.
    // Staying put at the end keeps repeated Down keys from cancelling and appending in turn.
    if (ds.State() == TDataSetState::dsInsert && Untouched()) {
        if (ds.Eof()) return;  // the new record at the end stays
        HideEditor();
        RunCommand([&ds] { ds.Cancel(); });
    } else {
        MoveOne(+1, select);
    }
    // Eof after the step means there was no further record, so one is appended. The browse test
    // keeps this from happening while an edit or insert is still open.
    if (CanAutoAppend() && ds.Eof() && ds.State() == TDataSetState::dsBrowse) {
        ClearSelection();
        RunCommand([&ds] { ds.Append(); });
    }
}

// Moves one record. With Shift and multi-select the selected range grows or shrinks round
// m_anchor; otherwise the selection is cleared.
void TDBGridP::MoveOne(int direction, bool select) {
    TDataSet& ds = *DataSet();
    bool addAfter = false;
    if ((Options & dgMultiSelect) && select) {
        if (!m_selecting) {
            // The bookmark is taken before the move, as it must name the record the range starts
            // from. If it is empty or the record can't be selected, no range begins.
            const std::string anchor = ds.GetBookmark();
            if (m_bookmarks.SetCurrentRowSelected(true) && !anchor.empty()) {
                m_anchor = anchor;
                m_selecting = true;
                addAfter = true;
            }
        } else {
            // Moving back towards the anchor unselects the record left behind.
            const auto anchorPos = ds.Driver() ? ds.Driver()->PositionOf(m_anchor) : std::nullopt;
            const int64_t here = ds.RecNo() - 1;
            // The side is -1 before the anchor, 1 after it, and 0 on it or when its position is
            // unknown. With the anchor at 5 and the current record at 7, a step up unselects 7 and
            // adds nothing, while a step down adds 8.
            const int side = !anchorPos || here == *anchorPos ? 0 : (here < *anchorPos ? -1 : 1);
            addAfter = side != -direction;
            if (!addAfter) m_bookmarks.SetCurrentRowSelected(false);
        }
    } else {
        ClearSelection();
    }
    // Selecting works on the current record, so the new one can be marked only once the move has
    // succeeded.
    if (MoveRecord(direction) && addAfter) m_bookmarks.SetCurrentRowSelected(true);
}

// Looks for the next tab stop, going on to the neighbouring record at either end of the columns.
// The text is written back first, and a failure there leaves everything where it was.
void TDBGridP::TabMove(bool forward) {
    const int count = m_columns.Count();
    if (count == 0 || !WriteEdit()) return;
    TDataSet& ds = *DataSet();
    const int original = m_currentColumn;
    int column = original;
    // Each turn moves one column; a full round over every column and both wraps ends it.
    for (int turns = 0; turns < 2 * count + 4; ++turns) {
        column += forward ? 1 : -1;
        if (column > count - 1) {
            // An edited record is posted before it is left; if that fails, the focus stays in it.
            if (ds.State() == TDataSetState::dsEdit && !RunCommand([&ds] { ds.Post(); })) return;
            HideEditor();
            NextRow(false);
            if (ds.State() == TDataSetState::dsInsert && !Untouched()) return;  // its post failed
            // With 3 columns of which 1 is locked, Tab from column 2 reaches 3, changes the record
            // and goes on at column 1, which is still tested as a tab stop below.
            column = m_lockedCols;
        } else if (column < m_lockedCols) {
            HideEditor();
            PriorRow(false);
            column = count;  // past the last column, which is never a tab stop
            continue;
        }
        // Back at the starting column after a wrap: the record has changed and the column is
        // already the right one.
        if (column == original) return;
        if (IsTabStop(column)) {
            SelectColumnIndex(column);
            return;
        }
    }
}

// Locked, fixed and read-only columns are passed over. A CalcEdit column counts without a look at
// its field; the others need a field that can be written.
bool TDBGridP::IsTabStop(int column) const {
    if (column < m_lockedCols || column >= m_columns.Count() || !LinkActive()) return false;
    const TColumn& c = m_columns[column];
    if (!c.TabStop || c.ReadOnly() || c.Fixed()) return false;
    if (c.CalcEdit) return true;
    const TField* field = const_cast<TColumn&>(c).Field();
    return field && !field->ReadOnly();
}

bool TDBGridP::InsertRecord() {
    TDataSet& ds = *DataSet();
    if (!ds.CanModify() || ReadOnly || !(Options & dgEditing)) return false;
    // The typed text is written back before the editor is hidden, and a failure stops the insert
    // with the editor still open.
    if (!WriteEdit()) return false;
    HideEditor();
    ClearSelection();
    return RunCommand([&ds] { ds.Insert(); });
}

// Escape works in steps: the first press drops typed text and leaves the record in its state, and
// the next one cancels the record's edit or insert. The selection is cleared either way.
void TDBGridP::UndoEdit() {
    TDataSet& ds = *DataSet();
    if (EditorShowing() && m_editor->isModified()) {
        // The typed text goes; the field's value shows again.
        if (TField* field = CurrentField()) m_editor->setText(FieldText(*field));
        m_editor->setModified(false);
    } else if (EditingOrInserting(ds)) {
        HideEditor();
        RunCommand([&ds] { ds.Cancel(); });
    }
    ClearSelection();
    if (!(Options & dgAlwaysShowEditor)) HideEditor();
}

void TDBGridP::CopyCellText() const {
    // Without a field the clipboard keeps what it had.
    const TField* field = CurrentField();
    if (!field) return;
    QGuiApplication::clipboard()->setText(TableToQString(field->AsString(), m_model->CodePage()));
}

void TDBGridP::PasteIntoEditor() {
    if (!ShowEditor()) return;
    const QString text = QGuiApplication::clipboard()->text();
    // With everything selected, insert replaces the whole text instead of adding to it.
    m_editor->selectAll();
    m_editor->insert(text);
    // The flag marks the pasted text as a change, which Untouched and UndoEdit look for.
    m_editor->setModified(true);
    BeginModify();
}

// The record moves first and the column second, and the selection is changed last because it works
// on the record that is then current. A move that fails outside a Shift selection ends the click
// there.
void TDBGridP::MouseDownOnRow(int row, int column, Qt::KeyboardModifiers modifiers) {
    if (!LinkActive()) return;
    const bool multi = Options & dgMultiSelect;
    const bool shift = modifiers & Qt::ShiftModifier, ctrl = modifiers & Qt::ControlModifier;
    const int current = m_model->CurrentRow();
    if (row >= 0 && current >= 0 && row != current) {
        // Distances are relative: clicking row 7 with row 4 current moves by 3.
        if (multi && shift) ExtendSelection(row - current);
        else if (!MoveRecord(row - current)) return;
    }
    if (column >= 0) SelectColumnIndex(column);
    if (multi && !shift) {
        // A click without Shift ends the running range, so the next Shift step starts from a new
        // anchor.
        m_selecting = false;
        // Ctrl toggles the clicked record and keeps the others; a plain click clears the selection
        // and then, if Clear returns true, selects just this record.
        if (ctrl) {
            RunCommand([this] { m_bookmarks.SetCurrentRowSelected(!m_bookmarks.CurrentRowSelected()); });
        } else if (m_bookmarks.Clear(true)) {
            m_bookmarks.SetCurrentRowSelected(true);
        }
    }
}

}  // namespace korvex
