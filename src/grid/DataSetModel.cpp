#include "grid/DataSetModel.h"

#include <algorithm>

#include <QTimer>

#include "engine/FieldText.h"
#include "engine/ShownValue.h"
#include "grid/FilteredWalk.h"
#include "grid/TableText.h"

namespace korvex {

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {
    m_window.SetReader([this](int64_t pos, TRecord& out) { ReadRecord(pos, out); });
}

TDataSetModel::~TDataSetModel() {
    if (m_dataSet) m_dataSet->RemoveDataObserver(m_observerId);
}

void TDataSetModel::SetDataSet(TDataSet* dataSet) {
    if (dataSet == m_dataSet) return;
    if (m_dataSet) m_dataSet->RemoveDataObserver(m_observerId);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_observerId = m_dataSet->AddDataObserver(
            [this](TDataEvent event, TField* field) { OnDataEvent(event, field); });
    emit LayoutChanged();
}

void TDataSetModel::SetFieldMap(std::vector<int> fieldMap) {
    beginResetModel();
    m_fieldMap = std::move(fieldMap);
    const TTableDriver* driver = Active() ? m_dataSet->Driver() : nullptr;
    m_codePage = driver ? driver->CursorProps().CodePage : 0;
    m_window.Place(m_window.Top(), m_window.Size(), WindowCount(m_window.Top(), m_window.Size()));
    if (CurrentPosition() >= 0) m_window.Follow(CurrentPosition());
    m_window.Invalidate();
    FetchFiltered();
    endResetModel();
}

TField* TDataSetModel::FieldOf(int column) const {
    if (!Active() || column < 0 || column >= static_cast<int>(m_fieldMap.size())) return nullptr;
    const int i = m_fieldMap[static_cast<size_t>(column)];
    return i >= 0 && i < m_dataSet->FieldCount() ? &m_dataSet->Fields(i) : nullptr;
}

void TDataSetModel::SetWindowSize(int rows) {
    if (rows == m_window.Size()) return;
    beginResetModel();
    m_window.Place(m_window.Top(), rows, m_countPending ? WindowCount(m_window.Top(), rows) : m_window.Count());
    if (CurrentPosition() >= 0) m_window.Follow(CurrentPosition());
    FetchFiltered();
    endResetModel();
}

void TDataSetModel::ScrollTo(int64_t top) {
    if (m_filteredMode) return;  // no record numbers to scroll by
    const int before = m_window.Rows();
    m_window.Place(top, m_window.Size(), m_countPending ? WindowCount(top, m_window.Size()) : m_window.Count());
    if (m_window.Rows() != before) {
        Reset();
    } else if (before > 0) {
        emit dataChanged(index(0, 0), index(before - 1, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, 0, before - 1);
    }
}

int64_t TDataSetModel::CurrentPosition() const {
    if (!Active()) return -1;
    if (m_insertAt >= 0 && !m_filteredMode) return m_insertAt;
    return m_dataSet->RecNo() - 1;
}

int TDataSetModel::CurrentRow() const {
    const int64_t pos = CurrentPosition();
    if (pos < 0) return -1;
    if (m_filteredMode) {
        const auto it = std::find_if(m_filteredRows.begin(), m_filteredRows.end(),
                                     [pos](const auto& row) { return row.first == pos; });
        return it == m_filteredRows.end() ? -1 : static_cast<int>(it - m_filteredRows.begin());
    }
    const int64_t row = pos - m_window.Top();
    return row >= 0 && row < m_window.Rows() ? static_cast<int>(row) : -1;
}

TBookmark TDataSetModel::BookmarkAt(int row) const {
    if (!Active() || !m_dataSet->Driver() || row < 0 || row >= Rows()) return {};
    int64_t pos = m_filteredMode ? m_filteredRows[static_cast<size_t>(row)].first : m_window.Top() + row;
    if (!m_filteredMode && m_insertAt >= 0) {
        if (pos == m_insertAt) return {};
        if (pos > m_insertAt) --pos;
    }
    try {
        return m_dataSet->Driver()->Bookmark(pos);
    } catch (const std::exception&) {
        return {};  // an unreadable record shows as not selected
    }
}

void TDataSetModel::ReadRecord(int64_t pos, TRecord& out) const {
    if (!Active() || !m_dataSet->Driver()) return;
    // While a record is inserted the stored records from its row on show one row lower.
    if (m_insertAt >= 0 && !m_filteredMode) {
        if (pos == m_insertAt) return out.clear();  // the current row shows the edit buffer
        if (pos > m_insertAt) --pos;
    }
    m_dataSet->Driver()->ReadRecord(pos, out);
}

bool TDataSetModel::TrackInsert() {
    const bool inserting = Active() && m_dataSet->State() == TDataSetState::dsInsert;
    if (!inserting) {
        if (Active() && m_dataSet->RecNo() > 0) m_lastPosition = m_dataSet->RecNo() - 1;
        if (m_insertAt < 0) return false;
        m_insertAt = -1;
        return true;
    }
    if (m_insertAt >= 0) return false;
    // An appended record stands after the last one; an inserted one where the current stood.
    try {
        m_insertAt = m_dataSet->Eof() ? m_dataSet->RecordCount() : std::max<int64_t>(m_lastPosition, 0);
    } catch (const std::exception&) {
        m_insertAt = std::max<int64_t>(m_lastPosition, 0);
    }
    return true;
}

const TValue* TDataSetModel::ValueAt(int row, int column) const {
    TField* field = FieldOf(column);
    if (!field || row < 0 || row >= Rows()) return nullptr;
    // The current record shows its edit buffer, which may differ from what is stored.
    if (row == CurrentRow()) return &field->Value();
    const TRecord& record =
        m_filteredMode ? m_filteredRows[static_cast<size_t>(row)].second : m_window.Row(row);
    const auto i = static_cast<size_t>(field->Index());
    return i < record.size() ? &record[i] : nullptr;
}

int TDataSetModel::CodePage() const { return m_codePage; }

QString TDataSetModel::DisplayText(const TField& field, const TValue& value) const {
    const std::string text = ShownValueText(field.Def(), value);
    if (value.Kind() != TValueKind::Text || BlobPlaceholder(field.Def())) return QString::fromLatin1(text);
    return TableToQString(text, CodePage());
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !Active() ? 0 : Rows();
}

int TDataSetModel::Rows() const {
    return m_filteredMode ? static_cast<int>(m_filteredRows.size()) : m_window.Rows();
}

int64_t TDataSetModel::RecordCount() const {
    return m_filteredMode ? static_cast<int64_t>(m_filteredRows.size()) : m_window.Count();
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_fieldMap.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole) return {};
    TField* field = FieldOf(index.column());
    if (!field) return {};
    if (role == Qt::TextAlignmentRole) {
        switch (field->Alignment()) {
            case TAlignment::taRightJustify: return int(Qt::AlignRight | Qt::AlignVCenter);
            case TAlignment::taCenter: return int(Qt::AlignCenter);
            case TAlignment::taLeftJustify: break;
        }
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    try {
        const TValue* value = ValueAt(index.row(), index.column());
        return value ? DisplayText(*field, *value) : QString();
    } catch (const std::exception&) {
        return QStringLiteral("?");  // a record that cannot be read shows as unreadable
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return QString();
    TField* field = FieldOf(section);
    return field ? TableToQString(field->DisplayLabel(), CodePage()) : QString();
}

void TDataSetModel::OnDataEvent(TDataEvent event, TField* field) {
    if (m_walking) return;
    // Into or out of insert state: the rows below the inserted record move first.
    if (TrackInsert() && (event == TDataEvent::deFieldChange || event == TDataEvent::deRecordChange)) Sync(true);
    switch (event) {
        case TDataEvent::deLayoutChange: emit LayoutChanged(); break;
        case TDataEvent::deDataSetChange:
            Sync(true);
            emit DataSetChanged();
            break;
        case TDataEvent::deDataSetScroll:
            Sync(true);
            emit Scrolled();
            break;
        case TDataEvent::deFieldChange:
        case TDataEvent::deRecordChange:
            if (const int row = CurrentRow(); row >= 0 && columnCount() > 0)
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            emit RecordChanged(field);
            break;
        case TDataEvent::deUpdateState:
            Sync(true);
            m_lastState = m_dataSet->State();
            emit StateChanged();
            return;
    }
    // A post or a scroll that ended an edit says so only as a data change.
    const TDataSetState state = m_dataSet ? m_dataSet->State() : TDataSetState::dsInactive;
    const bool wasEditing = m_lastState == TDataSetState::dsEdit || m_lastState == TDataSetState::dsInsert;
    m_lastState = state;
    if (wasEditing && state == TDataSetState::dsBrowse && event != TDataEvent::deLayoutChange)
        emit StateChanged();
}

void TDataSetModel::Sync(bool followCurrent) {
    const int before = Rows();
    m_window.Place(m_window.Top(), m_window.Size(), WindowCount(m_window.Top(), m_window.Size()));
    if (followCurrent && CurrentPosition() >= 0) m_window.Follow(CurrentPosition());
    m_window.Invalidate();
    FetchFiltered();
    if (Rows() != before) {
        Reset();
    } else if (before > 0 && columnCount() > 0) {
        emit dataChanged(index(0, 0), index(before - 1, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, 0, before - 1);
    }
}

// The records the window may stand on: the count when the driver has it at hand; else enough
// to fill a window of `rows` from `top` and at the current record, so that the first rows show without a pass over
// the table. The true count follows once the rows are painted (CompleteCount).
int64_t TDataSetModel::WindowCount(int64_t top, int rows) {
    if (!Active()) return 0;
    const int64_t inserted = m_insertAt >= 0 ? 1 : 0;
    if (const auto known = m_dataSet->KnownRecordCount()) return *known + inserted;
    TTableDriver* driver = m_dataSet->Driver();
    const int64_t reach = std::max<int64_t>(top, m_dataSet->RecNo() - 1) + std::max(1, rows);
    if (!driver || !driver->HasRecord(reach)) return m_dataSet->RecordCount() + inserted;  // the end is near
    if (!m_countPending && !driver->DefersCount()) {
        m_countPending = true;
        QTimer::singleShot(0, this, &TDataSetModel::CompleteCount);
    }
    return reach + 1;
}

void TDataSetModel::CompleteCount() {
    m_countPending = false;
    if (!Active()) return;
    try {
        m_dataSet->RecordCount();
    } catch (const std::exception&) {
        return;  // the rows shown stay; the next read reports the error
    }
    Sync(false);
    emit DataSetChanged();
}

void TDataSetModel::FetchFiltered() {
    const bool filtered = Active() && m_dataSet->Filtered();
    if (!filtered) {
        m_filteredMode = false;
        m_filteredRows.clear();
        return;
    }
    // While a record is edited or inserted the cursor must not move: the rows stay.
    if (m_filteredMode && m_dataSet->State() != TDataSetState::dsBrowse) return;
    m_filteredMode = true;
    const int size = std::max(m_window.Size(), 1);
    const int64_t current = m_dataSet->RecNo() - 1;
    const int64_t oldTop = m_filteredRows.empty() ? -1 : m_filteredRows.front().first;
    std::vector<int64_t> before, after;
    if (current >= 0 && m_dataSet->State() == TDataSetState::dsBrowse) {
        m_walking = true;
        try {
            TQuietWalk walk(*m_dataSet);
            before = walk.Neighbours(-1, size - 1);
            after = walk.Neighbours(+1, size - 1);
        } catch (...) {
            // A filter that fails (or a stopped scan) shows what was found before.
        }
        m_walking = false;
    }
    // Rows above the current one: as many as keep the old top row, else the current record
    // goes to the top (moved up) or the bottom (moved down).
    size_t above = 0;
    if (oldTop >= 0 && oldTop < current) {
        const auto it = std::find(before.begin(), before.end(), oldTop);
        above = it != before.end() ? static_cast<size_t>(it - before.begin()) + 1 : before.size();
    }
    const auto wanted = static_cast<size_t>(size);
    above = std::min(above, before.size());
    size_t below = std::min(wanted - 1 - std::min(above, wanted - 1), after.size());
    above = std::min(before.size(), wanted - 1 - below);
    m_filteredRows.clear();
    if (current < 0) return;
    std::vector<int64_t> positions(before.rend() - static_cast<std::ptrdiff_t>(above), before.rend());
    positions.push_back(current);
    positions.insert(positions.end(), after.begin(), after.begin() + static_cast<std::ptrdiff_t>(below));
    for (int64_t pos : positions) {
        TRecord record;
        try {
            ReadRecord(pos, record);
        } catch (const std::exception&) {
            record.clear();  // shown empty; the row stays in its place
        }
        m_filteredRows.emplace_back(pos, std::move(record));
    }
}

void TDataSetModel::Reset() {
    beginResetModel();
    endResetModel();
}

}  // namespace korvex
