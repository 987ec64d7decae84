// TDBGridP: following the record, column selection, the index column and check boxes.
#include <algorithm>
#include <cstdint>
#include <limits>

#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>

#include "engine/DataSet.h"
#include "engine/DataSetGuards.h"
#include "engine/IndexDefs.h"
#include "engine/Table.h"
#include "grid/TableText.h"
#include "foundation/ui/CommandGuard.h"
#include "grid/DBGridP.h"
#include "grid/DataSetModel.h"
#include "grid/GridView.h"

namespace korvex {

// SetFieldLabel converts back with the same code page, so the two must change together, or a label
// would read back differently from how it was set.
QString TDBGridP::FieldLabel(const TField& field) const {
    return TableToQString(field.DisplayLabel(), m_model->CodePage());
}

void TDBGridP::SetFieldLabel(TField& field, const QString& label) {
    field.SetDisplayLabel(QStringToTable(label, m_model->CodePage()));
}

// Null has two causes: the index lies outside the columns, as when there are none, or the column
// itself has no field. Callers must test for it.
TField* TDBGridP::CurrentField() const {
    if (m_currentColumn < 0 || m_currentColumn >= m_columns.Count()) return nullptr;
    return m_columns[m_currentColumn].Field();
}

void TDBGridP::FollowRecord() {
    const int row = m_model->CurrentRow();
    // RebuildLayout reaches this method through UpdateWindowSize before it has clamped
    // m_currentColumn, so the column may briefly lie past the model's last one. A negative row
    // means no current record, and the view then keeps its index.
    if (row >= 0 && m_currentColumn < m_model->columnCount())
        m_view->setCurrentIndex(m_model->index(row, m_currentColumn));
    if (EditorShowing()) PlaceEditor();
    m_view->viewport()->update();
    m_view->verticalHeader()->viewport()->update();
    UpdateScrollBar();
}

void TDBGridP::UpdateScrollBar() {
    const QSignalBlocker block(m_scrollBar);
    TDataSet* ds = DataSet();
    if (!LinkActive()) {
        m_scrollBar->setRange(0, 0);
        return;
    }
    if (m_model->FilteredMode()) {
        // No record numbers: the beginning, the end, or somewhere between.
        m_scrollBar->setRange(0, 4);
        m_scrollBar->setPageStep(0);
        // Bof is tested first, so a set that is at both ends shows 0. OnScrollBarAction reads the
        // same numbers back: 0 goes to the first record, 4 to the last, and a drag that ends on 1
        // to 3 moves nothing.
        m_scrollBar->setValue(ds->Bof() ? 0 : ds->Eof() ? 4 : 2);
        return;
    }
    // The scroll bar stands for the record number: 1 to the record count.
    const int64_t count = m_model->RecordCount();
    const int page = std::max(1, m_model->WindowSize());
    // Record numbers are 64-bit but the bar works in int. Stopping one page short of the largest
    // int keeps maximum plus page step from overflowing: with a page of 20 the limit is
    // 2147483627, and later records share that position.
    const int64_t limit = std::numeric_limits<int>::max() - page;
    // With no record or just one the range is 0 to 0, which leaves nothing to scroll; 50 records
    // give 1 to 50.
    m_scrollBar->setRange(count > 1 ? 1 : 0, static_cast<int>(std::min(count > 1 ? count : 0, limit)));
    m_scrollBar->setPageStep(page);
    if (ds->State() == TDataSetState::dsInsert) return;  // the bar stays where it was
    m_scrollBar->setValue(static_cast<int>(std::min(count > 1 ? ds->RecNo() : 0, limit)));
}

// Qt sends this signal after it has moved the slider position but before it changes the value. The
// action is turned into a record move, and UpdateScrollBar then sets the bar from the record
// reached, so a refused move springs back.
void TDBGridP::OnScrollBarAction(int action) {
    const int rows = std::max(1, m_model->WindowSize());
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: MoveRecord(1); break;
        case QAbstractSlider::SliderSingleStepSub: MoveRecord(-1); break;
        case QAbstractSlider::SliderPageStepAdd: MoveRecord(rows); break;
        case QAbstractSlider::SliderPageStepSub: MoveRecord(-rows); break;
        case QAbstractSlider::SliderToMinimum: MoveRecord(INT64_MIN); break;
        case QAbstractSlider::SliderToMaximum: MoveRecord(INT64_MAX); break;
        case QAbstractSlider::SliderMove:
            RunCommand([&] {
                if (!LinkActive()) return;
                const int at = m_scrollBar->sliderPosition();
                // Record numbers start at 1, while the slider can stand at 0 when the range is 0
                // to 0.
                if (!m_model->FilteredMode()) DataSet()->SetRecNo(std::max(1, at));
                else if (at == 0) DataSet()->First();
                else if (at == 4) DataSet()->Last();
            });
            break;
        default: break;
    }
    UpdateScrollBar();
}

// INT64_MIN and INT64_MAX are markers for the first and last record, not distances. If WriteEdit
// refuses the edited text, the method returns false before hiding the editor, and the record does
// not move.
bool TDBGridP::MoveRecord(int64_t distance) {
    if (!LinkActive() || !WriteEdit()) return false;
    HideEditor();
    // Leaving the row posts it; a refused post keeps the record, its values and the row.
    return RunCommand([&] {
        TDataSet& ds = *DataSet();
        if (distance == INT64_MIN) ds.First();
        else if (distance == INT64_MAX) ds.Last();
        else ds.MoveBy(distance);
    });
}

void TDBGridP::SelectColumnIndex(int index) {
    const int count = m_columns.Count();
    if (count == 0) return;
    // The inner min keeps the lower bound from passing the upper one, which std::clamp does not
    // allow. With 5 columns and 2 locked, a request for column 0 becomes 2.
    index = std::clamp(index, std::min(m_lockedCols, count - 1), count - 1);
    if (index == m_currentColumn) return;
    if (!WriteEdit()) return;
    HideEditor();
    const int direction = index > m_currentColumn ? 1 : -1;
    if (OnColExit) OnColExit();
    // The first column that is not Fixed, in the direction of travel, then from the far end.
    int target = -1;
    for (int i = index; i >= 0 && i < count && target < 0; i += direction)
        if (!m_columns[i].Fixed()) target = i;
    if (target < 0) {
        // Example with 5 unlocked columns: going from 1 to 3 when 3 and 4 are Fixed, the first
        // scan runs off the end. This one starts at 4, walks back and settles on 2.
        const int start = direction > 0 ? count - 1 : std::min(m_lockedCols, count - 1);
        for (int i = start; i >= 0 && i < count && target < 0; i -= direction)
            if (!m_columns[i].Fixed()) target = i;
    }
    if (target < 0 || target == m_currentColumn) return;
    m_currentColumn = target;
    FollowRecord();
    // CurrentRow can be negative; row 0 then stands in, as the column is what has to come into
    // view.
    m_view->scrollTo(m_model->index(std::max(0, m_model->CurrentRow()), target));
    if (OnColEnter) OnColEnter();
    emit DataChanged(nullptr);
}

// The null test matters because a column without a field also returns null, and a null argument
// would match it.
void TDBGridP::SelectFieldColumn(const TField* field) {
    for (int i = 0; i < m_columns.Count(); ++i)
        if (field && m_columns[i].Field() == field) SelectColumnIndex(i);
}

bool TDBGridP::IsChecked(const TColumn& column) const {
    TField* field = const_cast<TColumn&>(column).Field();
    return field && LinkActive() && IsCheckedValue(column, field->Value());
}

bool TDBGridP::IsCheckedValue(const TColumn& column, const TValue& value) const {
    switch (value.Kind()) {
        case TValueKind::Integer: return value.AsInteger() != 0;
        case TValueKind::Boolean: return value.AsBoolean();
        case TValueKind::Text: {
            if (column.PickList.isEmpty()) return false;
            // A value missing from the list has position -1, which counts as odd.
            const QString text = TableToQString(value.AsBytes(), m_model->CodePage());
            // Pick list entries alternate between unchecked and checked. With "No", "Yes" the
            // positions 0 and 1 give false and true. A missing text gives -1 % 2, which is -1 in
            // C++, so the test has to be != 0 and not == 1.
            return column.PickList.indexOf(text) % 2 != 0;
        }
        default: return false;
    }
}

// --- index column ---

void TDBGridP::LoadIndexes() {
    // -2 means no index information: no open table, or unreadable definitions. -1 means the
    // indexes were loaded but no column leads the active one.
    m_indexColumn = -2;
    auto* table = dynamic_cast<TTable*>(DataSet());
    if (!table || !LinkActive()) return;
    if (m_loadIndexesMode == TLIMode::lmAutomatic) {
        // In the other modes both lists are used as they stand. Here they are emptied before the
        // read, so a failure leaves TitleClick no old index to switch to.
        IndexField.clear();
        IndexName.clear();
        try {
            table->IndexDefs().Update();
        } catch (const std::exception&) {
            return;  // the definitions could not be read: no index column
        }
        for (const TIndexDef& def : table->IndexDefs()) {
            const std::vector<std::string> fields = SplitFieldList(def.Fields);
            // An index without fields still gets an entry, because IndexField and IndexName are
            // matched by position. Only the leading field counts: an index over City and Name is
            // listed under City.
            IndexField << QString::fromStdString(fields.empty() ? std::string() : fields.front());
            IndexName << QString::fromStdString(def.Name);
        }
    }
    m_indexColumn = -1;
    const int n = IndexName.indexOf(QString::fromStdString(table->IndexName()));
    // value() returns an empty string when IndexField is shorter than IndexName, so the plain
    // IndexField[n] below is reached only with a valid position.
    if (n < 0 || IndexField.value(n).isEmpty()) return;
    for (int i = 0; i < m_columns.Count(); ++i)
        if (m_columns[i].FieldName().compare(IndexField[n], Qt::CaseInsensitive) == 0) {
            m_indexColumn = i;
            return;
        }
}

bool TDBGridP::IsIndexColumn(int column) const {
    // The test for a negative column is needed because m_indexColumn may itself be -1 or -2, and
    // an equal argument would then index m_columns below zero.
    return LinkActive() && column >= 0 && column == m_indexColumn &&
           !m_columns[column].FieldName().isEmpty();
}

void TDBGridP::TitleClick(int column) {
    if (column < 0) {
        m_indexColumn = -1;
        m_view->horizontalHeader()->viewport()->update();
        return;
    }
    if (column >= m_columns.Count()) return;
    auto* table = dynamic_cast<TTable*>(DataSet());
    // The name is escaped so that characters such as a dot or bracket match literally. When
    // several indexes lead with the same field, the first in the list is taken.
    const int n = IndexField.indexOf(QRegularExpression(
        QRegularExpression::escape(m_columns[column].FieldName()),
        QRegularExpression::CaseInsensitiveOption));
    if (AcceptClickTitle && table && LinkActive() && n >= 0) {
        try {
            table->IndexDefs().Update();
            const std::string name = IndexName.value(n).toStdString();
            if (name != table->IndexName()) {
                // Controls stay disabled until the end of this block, so OnSwitchIndex runs before
                // they follow the table in its new order.
                const TDisableControlsGuard guard(*table);
                table->SetIndexName(name);
                if (OnSwitchIndex) OnSwitchIndex(*table);
            }
            // Reached when the switch succeeded or the index was already active; an exception
            // above skips it and the old mark stays.
            m_indexColumn = column;
        } catch (const std::exception&) {
            // A refused switch leaves the order as it was.
        }
        m_view->horizontalHeader()->viewport()->update();
    }
    if (OnTitleClick) OnTitleClick(m_columns[column]);
}

}  // namespace korvex
