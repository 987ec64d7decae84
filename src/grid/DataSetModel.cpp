#include "grid/DataSetModel.h"

#include "engine/FieldText.h"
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
    m_window.Place(m_window.Top(), m_window.Size(), Active() ? m_dataSet->RecordCount() : 0);
    if (Active() && m_dataSet->RecNo() > 0) m_window.Follow(m_dataSet->RecNo() - 1);
    m_window.Invalidate();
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
    m_window.Place(m_window.Top(), rows, m_window.Count());
    if (Active() && m_dataSet->RecNo() > 0) m_window.Follow(m_dataSet->RecNo() - 1);
    endResetModel();
}

void TDataSetModel::ScrollTo(int64_t top) {
    const int before = m_window.Rows();
    m_window.Place(top, m_window.Size(), m_window.Count());
    if (m_window.Rows() != before) {
        Reset();
    } else if (before > 0) {
        emit dataChanged(index(0, 0), index(before - 1, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, 0, before - 1);
    }
}

int TDataSetModel::CurrentRow() const {
    if (!Active() || m_dataSet->RecNo() <= 0) return -1;
    const int64_t row = m_dataSet->RecNo() - 1 - m_window.Top();
    return row >= 0 && row < m_window.Rows() ? static_cast<int>(row) : -1;
}

void TDataSetModel::ReadRecord(int64_t pos, TRecord& out) const {
    if (Active() && m_dataSet->Driver()) m_dataSet->Driver()->ReadRecord(pos, out);
}

const TValue* TDataSetModel::ValueAt(int row, int column) const {
    TField* field = FieldOf(column);
    if (!field || row < 0 || row >= m_window.Rows()) return nullptr;
    // The current record shows its edit buffer, which may differ from what is stored.
    if (row == CurrentRow()) return &field->Value();
    const TRecord& record = m_window.Row(row);
    const auto i = static_cast<size_t>(field->Index());
    return i < record.size() ? &record[i] : nullptr;
}

int TDataSetModel::CodePage() const { return m_codePage; }

QString TDataSetModel::DisplayText(const TField& field, const TValue& value) const {
    (void)field;
    const std::string text = ValueToText(value);
    if (value.Kind() != TValueKind::Text) return QString::fromLatin1(text);
    return TableToQString(text, CodePage());
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !Active() ? 0 : m_window.Rows();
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
            emit StateChanged();
            break;
    }
}

void TDataSetModel::Sync(bool followCurrent) {
    const int before = m_window.Rows();
    const int64_t count = Active() ? m_dataSet->RecordCount() : 0;
    m_window.Place(m_window.Top(), m_window.Size(), count);
    if (followCurrent && Active() && m_dataSet->RecNo() > 0) m_window.Follow(m_dataSet->RecNo() - 1);
    m_window.Invalidate();
    if (m_window.Rows() != before) {
        Reset();
    } else if (before > 0 && columnCount() > 0) {
        emit dataChanged(index(0, 0), index(before - 1, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, 0, before - 1);
    }
}

void TDataSetModel::Reset() {
    beginResetModel();
    endResetModel();
}

}  // namespace korvex
