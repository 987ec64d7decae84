/*
 * Builds the grid widget around a data set and keeps its columns, header sections and row window
 * in step. Setters such as SetOptions and ApplyFont end in RequestLayout, which runs RebuildLayout
 * unless the layout is locked or widths are being set. That pass binds columns to fields, measures
 * rows, gives the model its field map, then sets widths and window size. Model signals lead to
 * FollowRecord for moves and to OnLayoutChanged when the fields are replaced. m_layoutLock and
 * m_updatingWidths keep the grid's own column edits and header resizing from starting another
 * pass.
 */
#include "grid/DBGridP.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollBar>

#include "engine/DataSet.h"
#include "engine/DataSetGuards.h"
#include "engine/FieldText.h"
#include "engine/Table.h"
#include "grid/TableText.h"
#include "foundation/ui/CommandGuard.h"
#include "grid/DataSetModel.h"
#include "grid/DBGridInplaceEdit.h"
#include "grid/GridView.h"

namespace korvex {

TDBGridP::TDBGridP(QWidget* parent)
    : QWidget(parent), m_columns(this), m_model(new TDataSetModel(this)), m_view(std::make_unique<TGridView>(*this)),
      m_scrollBar(new QScrollBar(Qt::Vertical, this)) {
    const QPalette pal = palette();
    Color = pal.color(QPalette::Base);
    FixedColor = pal.color(QPalette::Button);
    CursorColor = pal.color(QPalette::Highlight);
    CursorColorText = pal.color(QPalette::HighlightedText);
    CursorLineColor = pal.color(QPalette::ToolTipBase);
    CursorLineColorText = pal.color(QPalette::Text);
    m_titleFont = ClickTitleFont = SelectFont = font();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view.get());
    layout->addWidget(m_scrollBar);
    setFocusProxy(m_view.get());
    // The grid's own headers go in before anything connects to horizontalHeader(): QTableView
    // deletes the header it replaces, and connections made to that one would be lost.
    m_view->setHorizontalHeader(new TGridTitleHeader(*this));
    m_view->setVerticalHeader(new TGridIndicator(*this));
    m_view->setItemDelegate(new TGridDelegate(*this));
    m_view->setModel(m_model);
    m_view->horizontalHeader()->setSectionsMovable(true);

    connect(m_model, &TDataSetModel::LayoutChanged, this, &TDBGridP::OnLayoutChanged);
    connect(m_model, &TDataSetModel::DataSetChanged, this, [this] {
        FollowRecord();
        emit DataChanged(nullptr);
    });
    connect(m_model, &TDataSetModel::Scrolled, this, [this] {
        FollowRecord();
        emit DataChanged(nullptr);
    });
    // The position has not changed here, so a repaint is enough and FollowRecord is not needed.
    // The field is passed on, whereas the handlers above send null because no single field is
    // concerned.
    connect(m_model, &TDataSetModel::RecordChanged, this, [this](TField* field) {
        m_view->viewport()->update();
        emit DataChanged(field);
    });
    connect(m_model, &TDataSetModel::StateChanged, this, [this] {
        FollowRecord();
        emit StateChanged();
    });
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int logical) { TitleClick(logical); });
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, &TDBGridP::OnSectionResized);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionMoved, this, &TDBGridP::OnSectionMoved);
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, &TDBGridP::OnScrollBarAction);
    // The editor is a widget laid over a cell and does not scroll with the view's contents, so it
    // has to be placed again.
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (EditorShowing()) PlaceEditor();
    });
    SetOptions(kDefaultGridOptions);
    RequestLayout();
}

TDBGridP::~TDBGridP() {
    // The data set is detached while the view still exists, because the handlers for the model's
    // signals use m_view. The view then goes before the other members, since its headers and
    // delegate were built with a reference to this grid.
    m_model->SetDataSet(nullptr);
    m_view.reset();
}

QTableView* TDBGridP::View() const { return m_view.get(); }

void TDBGridP::SetDataSet(TDataSet* dataSet) {
    // Bookmarks belong to the old data set's records, so they are dropped before the switch.
    // Setting the same data set again keeps the selection.
    if (dataSet != DataSet()) {
        m_selecting = false;
        m_bookmarks.Clear(false);
    }
    m_model->SetDataSet(dataSet);
}

TDataSet* TDBGridP::DataSet() const { return m_model->DataSet(); }

bool TDBGridP::LinkActive() const { return m_model->Active(); }

void TDBGridP::SetOptions(unsigned options) {
    // Row selection rules out editing: dgRowSelect, dgEditing and dgTitles together are stored as
    // dgRowSelect and dgTitles. Assigning Options directly would skip this and the header updates
    // below.
    if (options & dgRowSelect) options &= ~(dgEditing | dgAlwaysShowEditor);
    if (!(options & dgMultiSelect)) {
        m_selecting = false;
        m_bookmarks.Clear(false);
    }
    Options = options;
    m_view->setShowGrid(options & (dgColLines | dgRowLines));
    m_view->horizontalHeader()->setVisible(options & dgTitles);
    m_view->verticalHeader()->setVisible(options & dgIndicator);
    // Fixed stops only the user's dragging; resizeSection in UpdateColumnWidths still works in
    // that mode.
    m_view->horizontalHeader()->setSectionResizeMode((options & dgColumnResize) ? QHeaderView::Interactive
                                                                                : QHeaderView::Fixed);
    m_view->horizontalHeader()->setSectionsMovable(options & dgColumnMove);
    RequestLayout();
}

void TDBGridP::SetTitleFont(const QFont& font) {
    m_titleFont = font;
    if (Options & dgTitles) RequestLayout();
}

// Replaces the title, clicked-title and selection fonts as well, so one set earlier with
// SetTitleFont is lost. The widget's font must be set before the layout request, because
// MeasureRows takes the row height from it.
void TDBGridP::ApplyFont(const QFont& font) {
    setFont(font);
    m_view->setFont(font);
    SelectFont = font;
    QFont bold = font;
    bold.setBold(true);
    m_titleFont = bold;
    ClickTitleFont = bold;
    ClickTitleColor = QColor(0, 0, 128);  // navy
    RequestLayout();
}

void TDBGridP::SetLockedCols(int count) {
    // Only the lower bound is applied here; RebuildLayout applies the upper one, once the number
    // of columns is known.
    m_lockedCols = std::max(count, 0);
    RequestLayout();
}

void TDBGridP::SetIntegralWidth(bool on) {
    // Switching this off restores the columns' own widths, because DistributeFreeWidth changes
    // header sections and never the widths stored in the columns.
    m_integralWidth = on;
    UpdateColumnWidths();
}

void TDBGridP::SetTitleLines(int lines) {
    if (lines < 1 || lines == m_titleLines) return;
    m_titleLines = lines;
    RequestLayout();
}

void TDBGridP::SetLoadIndexesMode(TLIMode mode) {
    m_loadIndexesMode = mode;
    LoadIndexes();
}

// --- layout ---

void TDBGridP::LockLayout() { ++m_layoutLock; }

void TDBGridP::UnlockLayout() {
    // The rebuild runs while the count is still 1, so column changes made during it find the
    // layout locked and cannot start a second rebuild. Inner unlocks only count down, and an
    // unlock at 0 does nothing.
    if (m_layoutLock == 1) RebuildLayout();
    if (m_layoutLock > 0) --m_layoutLock;
}

void TDBGridP::RequestLayout() {
    // A request made under a lock needs no record of its own, because the last UnlockLayout
    // rebuilds in any case.
    if (m_layoutLock > 0 || m_updatingWidths) return;
    LockLayout();
    UnlockLayout();
}

void TDBGridP::FlushLayout() {
    if (m_layoutLock == 0) return;
    // Drops all nested locks at once: a depth of 3 becomes 1, the rebuild runs, and the count ends
    // at 0. The outer UnlockLayout calls that follow then do nothing.
    m_layoutLock = 1;
    UnlockLayout();
}

// Null stands for a change to the collection as a whole and needs a full layout; a change to one
// column needs only widths and a repaint.
void TDBGridP::ColumnChanged(TColumn* column) {
    if (m_layoutLock > 0 || m_updatingWidths) return;
    if (!column) return RequestLayout();
    UpdateColumnWidths();
    m_view->viewport()->update();
    m_view->horizontalHeader()->viewport()->update();
}

int TDBGridP::MaxColumnWidth() const {
    // 0 means no limit. It applies while the grid is hidden, when its width is not yet final, and
    // when columns can be neither resized nor moved. A visible grid 400 wide with an indicator
    // gives 386.
    if (!(Options & (dgColumnResize | dgColumnMove)) || !isVisible()) return 0;
    return std::max(0, width() - ((Options & dgIndicator) ? 14 : 2));
}

std::vector<int> TDBGridP::BuildFieldMap() const {
    std::vector<int> map;
    TDataSet* ds = DataSet();
    if (!LinkActive()) return map;
    if (m_columns.Customized()) {
        for (int i = 0; i < m_columns.Count(); ++i) {
            TField* f = ds->FindField(m_columns[i].FieldName().toStdString());
            // A column without a matching field gets -1, which keeps one entry per column. Without
            // customised columns the map lists the visible fields in data set order.
            map.push_back(f ? f->Index() : -1);
        }
    } else {
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields(i).Visible()) map.push_back(i);
    }
    return map;
}

void TDBGridP::BuildDefaultColumns(const std::vector<int>& fieldMap) {
    TDataSet* ds = DataSet();
    auto fieldAt = [&](int entry) { return entry >= 0 ? &ds->Fields(entry) : nullptr; };
    // Runs backwards so that a deletion does not shift the columns still to be checked. With the
    // link inactive no field is read and every column goes.
    for (int i = m_columns.Count() - 1; i >= 0; --i) {
        TField* f = LinkActive() ? m_columns[i].Field() : nullptr;
        const bool inMap = f && std::find(fieldMap.begin(), fieldMap.end(), f->Index()) != fieldMap.end();
        if (!inMap) m_columns.Delete(i);
    }
    std::vector<int> order = fieldMap;
    // With columns on fields 2 and 0 and a map of 0, 1, 2, the order becomes 2, 0, 1. After the
    // data set has replaced its fields, the map's own order 0, 1, 2 is used instead.
    if (!m_rebuildingFromDataSet) {
        // Columns the user (or a layout) placed keep their order; new fields follow.
        order.clear();
        for (int i = 0; i < m_columns.Count(); ++i)
            if (TField* f = m_columns[i].Field()) order.push_back(f->Index());
        for (int entry : fieldMap)
            if (std::find(order.begin(), order.end(), entry) == order.end()) order.push_back(entry);
    }
    for (size_t i = 0; i < order.size(); ++i) {
        TField* field = fieldAt(order[i]);
        const int at = static_cast<int>(i);
        int found = -1;
        // Positions before at are already settled, so the search starts there. A field without a
        // column gets a new one, which is moved from the end into place.
        for (int j = at; j < m_columns.Count() && found < 0; ++j)
            if (m_columns[j].Field() == field) found = j;
        if (found >= 0) {
            m_columns.Move(found, at);
        } else {
            TPassthroughColumn& column = m_columns.AddPassthrough();
            column.SetField(field);
            m_columns.Move(m_columns.Count() - 1, at);
        }
    }
}

void TDBGridP::RebuildLayout() {
    // A customised column after generated ones: the generated ones go.
    bool seenGenerated = false, mixed = false;
    for (int i = 0; i < m_columns.Count(); ++i) {
        const bool generated = dynamic_cast<TPassthroughColumn*>(&m_columns[i]) != nullptr;
        mixed = mixed || (seenGenerated && !generated);
        seenGenerated = seenGenerated || generated;
    }
    if (mixed)
        for (int i = m_columns.Count() - 1; i >= 0; --i)
            if (dynamic_cast<TPassthroughColumn*>(&m_columns[i])) m_columns.Delete(i);
    const std::vector<int> fieldMap = BuildFieldMap();
    if (m_columns.Customized()) {
        for (int i = 0; i < m_columns.Count(); ++i) {
            // The stored field is dropped first so that no column keeps one bound before this
            // pass; Field() is called for its effect, not its result.
            m_columns[i].SetField(nullptr);
            m_columns[i].Field();
        }
    } else {
        BuildDefaultColumns(fieldMap);
    }
    const int dataColumns = m_columns.Count();
    // At least one column stays unlocked: 5 locked of 3 becomes 2, and with no columns the count
    // drops to 0.
    if (m_lockedCols > 0 && m_lockedCols >= dataColumns) m_lockedCols = std::max(dataColumns - 1, 0);
    MeasureRows();
    std::vector<int> modelMap;
    for (int i = 0; i < m_columns.Count(); ++i) {
        TField* f = m_columns[i].Field();
        modelMap.push_back(f ? f->Index() : -1);
    }
    // The order from here on matters. The header takes its sections from the model, so the map
    // comes before the widths. LoadIndexes stores a column position, so the columns must be final,
    // and UpdateWindowSize needs the row height from MeasureRows.
    m_model->SetFieldMap(std::move(modelMap));
    LoadIndexes();
    UpdateColumnWidths();
    UpdateWindowSize();
    // UpdateWindowSize has already called FollowRecord with the unclamped column, so it is called
    // once more after this.
    if (m_currentColumn >= m_columns.Count()) m_currentColumn = std::max(0, m_columns.Count() - 1);
    FollowRecord();
}

void TDBGridP::MeasureRows() {
    const QFontMetrics fm(font());
    m_rowHeight = fm.height() + 3 + ((Options & dgRowLines) ? 1 : 0);
    int h = QFontMetrics(m_titleFont).height();
    for (int i = 0; i < m_columns.Count(); ++i)
        h = std::max(h, QFontMetrics(m_columns[i].Title().Font()).height());
    h += 4;
    // Title lines overlap by one pixel: with h at 20, one line gives 20 and two give 39.
    m_titleRowHeight = h * m_titleLines - m_titleLines + 1;
    m_view->verticalHeader()->setDefaultSectionSize(m_rowHeight);
    m_view->verticalHeader()->setMinimumSectionSize(1);
    // The filter row is drawn by the title header, below the titles.
    m_view->horizontalHeader()->setFixedHeight(((Options & dgTitles) ? m_titleRowHeight : 0) +
                                               (m_showFilters ? m_rowHeight : 0));
    // The filter row lives in the title header, so the header must show for it even without
    // titles. SetOptions looks at dgTitles alone, and this line has the last word.
    m_view->horizontalHeader()->setVisible((Options & dgTitles) || m_showFilters);
    PlaceFilterEditor();
    m_view->verticalHeader()->setFixedWidth((Options & dgIndicator) ? 11 : 0);
}

void TDBGridP::UpdateColumnWidths() {
    if (m_updatingWidths) return;
    // resizeSection makes the header report a resize. Without this flag OnSectionResized would
    // store the capped or stretched width as the column's own.
    m_updatingWidths = true;
    QHeaderView* header = m_view->horizontalHeader();
    const int cap = MaxColumnWidth();
    for (int i = 0; i < m_columns.Count() && i < header->count(); ++i) {
        const int w = m_columns[i].Width();
        header->resizeSection(i, cap > 0 ? std::min(w, cap) : w);
    }
    if (m_integralWidth && LinkActive()) DistributeFreeWidth();
    m_updatingWidths = false;
}

// Spreads free pixels, which may be negative, over the auto-size columns. The three vectors must
// have the same length. In the branches that do not fall back to defaults for lack of room, the
// widths grow by exactly free.
std::vector<int> IntegralWidths(std::vector<int> widths, const std::vector<bool>& autoSize,
                                const std::vector<int>& defaults, int free) {
    const size_t count = widths.size();
    if (count == 0) return widths;
    std::vector<size_t> autoCols;
    for (size_t i = 0; i < count; ++i)
        if (autoSize[i]) autoCols.push_back(i);
    if (autoCols.size() <= 1) {
        // With no auto-size column the last one takes everything. Widths 50 and 60 with 30 free
        // give 50 and 90; with -55 the last would be 5, not above 8, so it gets its default.
        const size_t c = autoCols.empty() ? count - 1 : autoCols.front();
        const int w = widths[c] + free;
        widths[c] = w > 8 ? w : defaults[c];
        return widths;
    }
    int total = 0;
    for (size_t c : autoCols) total += widths[c];
    if (total <= 0 || free == 0) return widths;
    // The columns must average at least 8 pixels: three with a total of 100 and -80 free would
    // share 20, less than 24, so all three take their defaults.
    if (free + total < 8 * static_cast<int>(autoCols.size())) {
        for (size_t c : autoCols) widths[c] = defaults[c];
        return widths;
    }
    int rest = free;
    for (size_t k = 0; k + 1 < autoCols.size(); ++k) {
        const int w = widths[autoCols[k]];
        // Shares are rounded, and the last column takes what is left so that no pixel is lost.
        // Three columns of 10 with 10 free get 3, 3 and 4.
        const int share = static_cast<int>(std::nearbyint(double(w) * free / total));
        widths[autoCols[k]] = w + share;
        rest -= share;
    }
    widths[autoCols.back()] += rest;
    return widths;
}

void TDBGridP::DistributeFreeWidth() {
    QHeaderView* header = m_view->horizontalHeader();
    const int count = std::min(m_columns.Count(), header->count());
    std::vector<int> widths, defaults;
    std::vector<bool> autoSize;
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        // Starts from the header's sizes, which UpdateColumnWidths has just set and capped. If
        // they add up to 460 in a viewport of 400, the free width is -60 and the columns shrink.
        // It must run under that method's m_updatingWidths flag.
        widths.push_back(header->sectionSize(i));
        defaults.push_back(m_columns[i].DefaultWidth());
        autoSize.push_back(m_columns[i].AutoSize());
        sum += widths.back();
    }
    const std::vector<int> result =
        IntegralWidths(widths, autoSize, defaults, m_view->viewport()->width() - sum);
    for (int i = 0; i < count; ++i) header->resizeSection(i, result[static_cast<size_t>(i)]);
}

void TDBGridP::UpdateWindowSize() {
    const int height = m_view->viewport()->height();
    // Only whole rows count: a height of 205 with rows of 20 gives 10. The inner max prevents a
    // division by zero, the outer one keeps a window of one row in a tiny grid.
    m_model->SetWindowSize(std::max(1, height / std::max(1, m_rowHeight)));
    FollowRecord();
}

void TDBGridP::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ViewResized();
}

void TDBGridP::ViewResized() {
    UpdateWindowSize();
    UpdateColumnWidths();
    // FollowRecord placed the editor during UpdateWindowSize, but the widths have changed since,
    // so its cell may have moved.
    if (EditorShowing()) PlaceEditor();
}

void TDBGridP::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Widths set while the grid was hidden had no cap, because MaxColumnWidth returns 0 then.
    RequestLayout();
}

void TDBGridP::OnLayoutChanged() {
    HideEditor();
    // The dataset opened or closed: the bookmarks of its records mean nothing any more.
    m_selecting = false;
    if (!m_bookmarks.Clear(LinkActive())) m_bookmarks.Clear(false);
    // The dataset's fields were replaced: no column may keep a pointer to the old ones.
    for (int i = m_columns.Count() - 1; i >= 0; --i) {
        m_columns[i].UnbindField();
        if (!m_columns.Customized() && dynamic_cast<TPassthroughColumn*>(&m_columns[i])) {
            // The lock stops a layout request raised by Delete while columns further down still
            // hold old fields. The count is lowered directly because UnlockLayout would rebuild at
            // that very point.
            LockLayout();
            m_columns.Delete(i);
            --m_layoutLock;
        }
    }
    // Makes BuildDefaultColumns follow the data set's field order for this rebuild; later ones
    // keep the order of the columns.
    m_rebuildingFromDataSet = true;
    m_indexColumn = -2;
    RequestLayout();
    m_rebuildingFromDataSet = false;
    emit StateChanged();
}

void TDBGridP::OnSectionResized(int logical, int, int newSize) {
    // Resizes made by the layout itself stop here, so only a width that came from elsewhere, such
    // as a user's drag, is stored in the column.
    if (m_updatingWidths || m_layoutLock > 0 || logical >= m_columns.Count()) return;
    if (!LinkActive() && !m_columns.Customized()) return;
    LockLayout();
    m_columns[logical].SetWidth(newSize);
    --m_layoutLock;  // no rebuild: only the width changed
    if (OnColWidthsChanged) OnColWidthsChanged();
}

void TDBGridP::OnSectionMoved(int logical, int oldVisual, int newVisual) {
    (void)logical;
    QHeaderView* header = m_view->horizontalHeader();
    // The collection holds the order; the header goes back to showing it as is.
    const QSignalBlocker block(header);
    // Dragging section 1 to 3 is undone in the header and repeated in m_columns, so section i
    // keeps showing column i, as UpdateColumnWidths and TitleClick expect. The blocked signals
    // keep this move from calling the handler again.
    header->moveSection(newVisual, oldVisual);
    m_columns.Move(oldVisual, newVisual);
    if (OnColumnMoved) OnColumnMoved(oldVisual, newVisual);
}

}  // namespace korvex
