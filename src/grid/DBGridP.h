// TDBGridP: the program's data grid over a TDataSet. A table view shows only the rows that
// fit (TDataSetModel); a scroll bar of its own is tied to the record number. The grid owns
// its columns (TDBGridColumns): generated from the visible fields, or customised by the
// host. It draws the cursor and cursor-line colours, fixed and check-box columns, multi-line
// titles with the index marker, and switches the table's index on a title click. UI thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QColor>
#include <QFont>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include "grid/BookmarkList.h"
#include "grid/Columns.h"

class QKeyEvent;
class QScrollBar;
class QKeyEvent;
class QLineEdit;
class QTableView;

namespace korvex {

class TDataSet;
class TDataSetModel;
class TField;
class TDBGridInplaceEdit;
class TGridProgress;
class TGridView;
class TValue;

enum TDBGridOption : unsigned {
    dgEditing = 1u << 0, dgAlwaysShowEditor = 1u << 1, dgTitles = 1u << 2, dgIndicator = 1u << 3,
    dgColumnResize = 1u << 4, dgColLines = 1u << 5, dgRowLines = 1u << 6, dgTabs = 1u << 7,
    dgRowSelect = 1u << 8, dgAlwaysShowSelection = 1u << 9, dgConfirmDelete = 1u << 10,
    dgCancelOnExit = 1u << 11, dgMultiSelect = 1u << 12, dgEnterIsTab = 1u << 13,
    dgDisableAutoAppend = 1u << 14, dgColumnMove = 1u << 15,
};
constexpr unsigned kDefaultGridOptions = 0xACFD;

enum class TLIMode { lmAutomatic, lmManual };

// When the column filters are evaluated again: foDefault behaves as foFieldUpdate (when a
// filter cell's text is committed); foInstantUpdate at every change of a text; foManual only
// when the host asks (ApplyFilters).
enum class TFilterUpdate { foDefault, foInstantUpdate, foFieldUpdate, foManual };

class TDBGridP : public QWidget {
    Q_OBJECT
public:
    explicit TDBGridP(QWidget* parent = nullptr);
    ~TDBGridP() override;

    // The data source: the dataset shown (nullptr for none). Requires: it outlives the grid
    // or is replaced first.
    void SetDataSet(TDataSet* dataSet);
    TDataSet* DataSet() const;
    bool LinkActive() const;
    TDBGridColumns& Columns() { return m_columns; }
    TDataSetModel& Model() const { return *m_model; }
    QTableView* View() const;

    // Options and appearance.
    unsigned Options = kDefaultGridOptions;
    void SetOptions(unsigned options);
    bool ReadOnly = false;
    QColor Color, FixedColor, CursorColor, CursorColorText, CursorLineColor, CursorLineColorText;
    QFont TitleFont() const { return m_titleFont; }
    void SetTitleFont(const QFont& font);
    QFont ClickTitleFont;  // colour in ClickTitleColor
    QColor ClickTitleColor = Qt::red;
    QFont SelectFont;
    void ApplyFont(const QFont& font);  // grid, selection, title (bold), clicked title (bold, navy)
    int DefaultColumnWidth = 64;
    int LockedCols() const { return m_lockedCols; }
    void SetLockedCols(int count);
    bool IntegralWidth() const { return m_integralWidth; }
    void SetIntegralWidth(bool on);
    int TitleLines() const { return m_titleLines; }
    void SetTitleLines(int lines);

    // Index switching by a title click.
    bool AcceptClickTitle = false;
    QStringList IndexField;  // first field of each index
    QStringList IndexName;   // parallel to IndexField
    TLIMode LoadIndexesMode() const { return m_loadIndexesMode; }
    void SetLoadIndexesMode(TLIMode mode);
    int IndexColumn() const { return m_indexColumn; }  // -2 unknown, -1 none
    bool IsIndexColumn(int column) const;

    // Events.
    std::function<void(TColumn&)> OnTitleClick;
    std::function<void(TDataSet&)> OnSwitchIndex;
    std::function<void()> OnColEnter, OnColExit, OnColWidthsChanged;
    std::function<void(int from, int to)> OnColumnMoved;
    std::function<void(TColumn&)> OnCheckClick;
    // A cell button was clicked (the editor's button, Ctrl+Enter in it, or a button cell).
    std::function<void()> OnEditButtonClick;
    // Each character typed into the editor; setting it to a null character drops it.
    std::function<void(QChar&)> OnEditKeyPress;
    // The text typed so far into the editor of a column; the handler may complete it.
    std::function<void(TColumn&, QString&)> OnTypeAhead;
    std::function<void()> OnDblClick;  // after a double-click on a cell has been handled

    // Layout.
    void LockLayout();
    void UnlockLayout();
    void RequestLayout();
    void FlushLayout();
    void ColumnChanged(TColumn* column);  // a column's change notification
    int MaxColumnWidth() const;
    bool RebuildingFromDataSet() const { return m_rebuildingFromDataSet; }
    int RowHeight() const { return m_rowHeight; }
    int TitleRowHeight() const { return m_titleRowHeight; }
    // The field's display label and its change, through the table's code page.
    QString FieldLabel(const TField& field) const;
    void SetFieldLabel(TField& field, const QString& label);

    // Current cell.
    int CurrentColumnIndex() const { return m_currentColumn; }
    TField* CurrentField() const;
    void SelectColumnIndex(int index);
    void SelectFieldColumn(const TField* field);
    // The check state of a check-box column for the current record, or for a value of it.
    bool IsChecked(const TColumn& column) const;
    bool IsCheckedValue(const TColumn& column, const TValue& value) const;
    // A click on the title of a column (-1: the indicator's title).
    void TitleClick(int column);

    // In-place editing (dgEditing, not ReadOnly). ShowEditor places the editor over the current
    // cell with the field's text (or `typed`, which replaces it); false when the cell cannot
    // be edited. Errors of the engine are shown in an error box; the typed text stays.
    bool ShowEditor(const QString* typed = nullptr);
    bool EditorShowing() const;
    // A character typed on the grid itself is dropped while editing is on and the current
    // cell could be edited; typing never opens the editor, unless the host asks for it with
    // TypingEdits (the structure editor's grids, whose rows are typed in as in a form).
    bool DropsTyping() const { return CanEditCurrentCell() && !EditorShowing(); }
    bool TypingEdits = false;
    TDBGridInplaceEdit* Editor() const { return m_editor; }
    // Puts the record into edit state at the first change of the text; false when the
    // dataset is not editing or inserting afterwards.
    bool BeginModify();
    // The field's text through the table's code page.
    QString FieldText(const TField& field) const;
    void EditButtonClick();
    // Cell buttons: a cbsGlyph, cbsGlyphNoEdit or cbsCell column carries one in the current
    // record's row (CellButtonRect of the cell); pressing it with the mouse and releasing
    // inside is a click (OnEditButtonClick).
    static bool HasCellButton(const TColumn& column);
    static QRect CellButtonRect(const TColumn& column, const QRect& cell);
    bool CellButtonDown(int row, int column) const;  // shown pressed
    // Writes the editor's text to the field; false (the editor keeps the text) when refused.
    bool WriteEdit();
    // Writes the text and posts the record; the editor closes only when both succeeded.
    bool PostEdit();
    // Closes the editor and cancels the record's changes.
    void CancelEdit();
    void HideEditor();

    // Column filters: a filter row between the titles and the data (DBGridFilters.cpp).
    bool ShowFilters() const { return m_showFilters; }
    void SetShowFilters(bool on);  // on (again) makes the filter row current
    QColor FilterColor = QColor(0xAB, 0xE2, 0xEC);
    bool AllFilters = true;
    TFilterUpdate FilterUpdate() const { return m_filterUpdate; }
    void SetFilterUpdate(TFilterUpdate mode);
    // An extra record filter run before the column conditions.
    std::function<bool(TDataSet&)> AuxFilter;
    // A column's filter changed (the current column when none was given); post: committed.
    std::function<void(TColumn*, bool post)> OnFiltersChanged;
    // The filter row is being left; escKey: by Escape.
    std::function<void(bool escKey)> OnFilterEscape;
    bool InFilterRow() const { return m_showFilters && m_inFilterRow; }
    bool AcceptsFilter(const TColumn& column) const { return AllFilters || column.ShowFilter; }
    // Installs the grid as `dataSet`'s record filter (nullptr: the grid's own) or takes it off.
    void ActivateFilters(TDataSet* dataSet, bool on);
    // Reads every column's filter text again; refresh re-filters a filtered dataset.
    void ApplyFilters(bool refresh);
    // Lines of "field name=value" (a value may be double-quoted) set every column's filter
    // text; columns not named get an empty one.
    void SetFilterTexts(const QString& text);
    void SetFilterText(TColumn& column, const QString& text);
    void NotifyFiltersChanged(TColumn* column, bool post);
    void LeaveFilterRow(bool force, bool escKey);
    // The record test installed as the dataset's filter.
    bool FilterRecord(TDataSet& dataSet);
    // Columns whose condition is active, in column order.
    const std::vector<int>& ActiveFilters() const { return m_activeFilters; }
    QLineEdit* FilterEditor() const { return m_filterEditor; }
    int FilterRowTop() const;  // in the title header

    // Ctrl+Delete on a modifiable dataset: after "Delete record?" (or "Delete all selected
    // records?" for two or more selected; with dgConfirmDelete) deletes the current record, or
    // the selected ones from the last to the first. Answers whether it deleted anything.
    // Engine errors are shown in an error box; the records not deleted stay, selected.
    bool DeleteRecord();

    // --- keys and records ---
    // The grid's keys; false when the key is not the grid's (it goes on to the toolkit).
    bool HandleKey(const QKeyEvent& event);
    // Up and Down: an untouched inserted record at the end goes (Up) or stays (Down); else one
    // record back or on (Down at the end appends when the grid may), selecting with `select`.
    void PriorRow(bool select);
    void NextRow(bool select);
    // Tab and Shift+Tab: to the next or previous tab stop; past the last column the record is
    // posted and the next record (which may be a new one) begins at the first unlocked column.
    void TabMove(bool forward);
    // The Insert key: a new record before the current one (editing on, modifiable dataset).
    bool InsertRecord();
    // Escape: typed text goes back to the field's value; without typed text the record's edit
    // or insert is cancelled.
    void UndoEdit();
    // A press of the mouse on a data row (column -1: the indicator).
    void MouseDownOnRow(int row, int column, Qt::KeyboardModifiers modifiers);
    // Down on the last record may append a record.
    bool CanAutoAppend() const;
    // Moves by `distance` records (INT64_MIN / INT64_MAX: first / last), writing typed text
    // and posting the record first; false when that failed (the error was shown).
    bool MoveRecord(int64_t distance);

    // --- multi-selection (dgMultiSelect) ---
    TBookmarkList& SelectedRows() { return m_bookmarks; }
    const TBookmarkList& SelectedRows() const { return m_bookmarks; }
    // Asked before every change of the selection; setting `accept` false refuses it.
    std::function<void(TGridSelectChange change, int item, bool selecting, bool& accept)> OnMultiSelectChange;
    bool AskSelectChange(TGridSelectChange change, int item, bool selecting);
    void SelectionChanged();
    // Whether the record in a row of the view is selected.
    bool RowSelected(int row) const;
    // Clears the selection (the host may refuse) and ends a Shift selection.
    void ClearSelection();
    // Selects the current record and `count` records on from it (negative: back), stopping at
    // either end; the last one reached becomes current.
    void ExtendSelection(int64_t count);
    // Long loops of the grid report here (nullptr: they run to their end unseen).
    TGridProgress* Progress = nullptr;

signals:
    void StateChanged();                      // the data source's state changed
    void DataChanged(korvex::TField* field);  // the current record (or field) changed or moved
    void RecordDeleted();                     // a record was deleted from the grid

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TGridView;
    friend class TGridTitleHeader;
    void RebuildLayout();
    void BuildDefaultColumns(const std::vector<int>& fieldMap);
    std::vector<int> BuildFieldMap() const;
    void MeasureRows();
    void UpdateColumnWidths();
    void DistributeFreeWidth();
    void UpdateWindowSize();
    void ViewResized();
    void UpdateScrollBar();
    void FollowRecord();
    void LoadIndexes();
    void OnLayoutChanged();
    void OnSectionResized(int logical, int oldSize, int newSize);
    void OnSectionMoved(int logical, int oldVisual, int newVisual);
    void OnScrollBarAction(int action);
    // A move by one record with the selection rule of Shift moves.
    void MoveOne(int direction, bool select);
    bool Untouched() const;
    bool IsTabStop(int column) const;
    bool DeleteSelected();
    void PasteIntoEditor();
    void CopyCellText() const;
    bool CanEditCurrentCell() const;
    static bool IsAutoIncrement(const TField& field);
    void PlaceEditor();
    // Starts pressing the cell button under `pos` (the viewport's) of the current row.
    bool PressCellButton(int row, int column, const QPoint& pos);
    bool CellButtonPressing() const { return m_cellButton.active; }
    void TrackCellButton(const QPoint& pos);
    // The filter row (DBGridFilters.cpp).
    void ParseFilter(TColumn& column, TDataSet& dataSet, bool force);
    void EnterFilterRow();
    void OpenFilterEditor();
    void CloseFilterEditor(bool commit);
    void CommitFilterEditor(int column);  // its text becomes the column's, posted
    void PlaceFilterEditor();
    bool FilterRowKey(QKeyEvent& event);
    bool FilterEditorKey(QKeyEvent& event);
    void MoveFilterColumn(int step, bool tab);
    void ToggleCheckFilter(int column);
    void FilterCellClicked(int column);
    QRect FilterCellRect(int column) const;  // in the title header
    void ReleaseCellButton(const QPoint& pos, Qt::MouseButton button);

    TDBGridColumns m_columns;
    TDataSetModel* m_model;
    // Owned here, so that it goes while the grid is still whole (its parts call the grid).
    std::unique_ptr<TGridView> m_view;
    QScrollBar* m_scrollBar;
    TDBGridInplaceEdit* m_editor = nullptr;  // owned by the view's viewport
    int m_editColumn = -1;
    QFont m_titleFont;
    int m_lockedCols = 0;
    bool m_integralWidth = true;
    int m_titleLines = 1;
    TLIMode m_loadIndexesMode = TLIMode::lmAutomatic;
    int m_indexColumn = -2;
    int m_layoutLock = 0;
    bool m_rebuildingFromDataSet = false;
    bool m_updatingWidths = false;
    int m_rowHeight = 18;
    int m_titleRowHeight = 18;
    int m_currentColumn = 0;
    bool m_showFilters = false;
    bool m_inFilterRow = false;
    TFilterUpdate m_filterUpdate = TFilterUpdate::foDefault;
    std::vector<int> m_activeFilters;
    QLineEdit* m_filterEditor = nullptr;  // owned by the title header
    int m_filterEditColumn = -1;
    bool m_loadingFilterEditor = false;
    bool m_filterInstalled = false;  // FilterRecord is the dataset's record filter
    struct TCellButtonPress {
        QRect rect;
        int row = -1, column = -1;
        bool pressed = false, active = false;
    } m_cellButton;
    TBookmarkList m_bookmarks{*this};
    std::string m_anchor;     // where the Shift selection began
    bool m_selecting = false; // a Shift selection is in progress
};

// The column widths with `free` pixels spread over the AutoSize columns (the last column
// when there is none); a column that would end at 8 pixels or less gets its default width.
std::vector<int> IntegralWidths(std::vector<int> widths, const std::vector<bool>& autoSize,
                                const std::vector<int>& defaults, int free);

}  // namespace korvex
