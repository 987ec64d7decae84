// TDataSetModel: the Qt model of a grid over a TDataSet. Its rows are the grid's visible rows
// only (a TRowWindow over the table's current order), so a table of any size costs the same;
// its columns follow the grid's field map. A filtered dataset has no record numbers: its rows
// are the accepted records around the current one, found by a quiet walk of the cursor
// (FilteredWalk.h). It listens to the dataset's data observer and tells the grid what
// changed. UI thread only; the dataset must outlive its use here.
#pragma once

#include <vector>

#include <QAbstractTableModel>

#include "engine/DataSet.h"
#include "grid/RowWindow.h"

namespace korvex {

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    void SetDataSet(TDataSet* dataSet);
    TDataSet* DataSet() const { return m_dataSet; }
    bool Active() const { return m_dataSet && m_dataSet->Active(); }

    // One field index per column; -1 for a column without a field.
    void SetFieldMap(std::vector<int> fieldMap);
    const std::vector<int>& FieldMap() const { return m_fieldMap; }
    TField* FieldOf(int column) const;

    // How many rows the grid shows.
    void SetWindowSize(int rows);
    int WindowSize() const { return m_window.Size(); }
    int64_t Top() const { return m_window.Top(); }
    // Shows the rows from record position `top` (the scroll bar without moving the record).
    void ScrollTo(int64_t top);
    // The row of the current record in the window, -1 when it is not shown. A record being
    // inserted has a row of its own: where the current record stood (Insert) or after the
    // last one (Append); the records from there on move one row down meanwhile.
    int CurrentRow() const;
    // The bookmark of the stored record shown in a row; empty for the inserted record, a row
    // out of range or a record that cannot be read.
    TBookmark BookmarkAt(int row) const;
    // Records in the table's order; for a filtered dataset only the rows shown.
    int64_t RecordCount() const;
    // The dataset is filtered: rows are accepted records, there are no record numbers.
    bool FilteredMode() const { return m_filteredMode; }

    // The value shown in a cell: the current record's edit buffer for its row.
    const TValue* ValueAt(int row, int column) const;
    // The table's code page; 0 when the table names none (the default code page is used).
    int CodePage() const;
    // The display text of a value of `field`, decoded from the table's code page.
    QString DisplayText(const TField& field, const TValue& value) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    void LayoutChanged();                 // the dataset opened or closed: fields changed
    void DataSetChanged();                // records changed: everything was read again
    void Scrolled();                      // the current record moved
    void RecordChanged(korvex::TField* field);  // a field (or all when none) of the current record
    void StateChanged();                  // browse, edit, insert, inactive

private:
    void OnDataEvent(TDataEvent event, TField* field);
    // Re-reads the count, keeps the window around the current record and tells the view.
    void Sync(bool followCurrent);
    int64_t WindowCount(int64_t top, int rows);
    void CompleteCount();
    void Reset();
    void ReadRecord(int64_t pos, TRecord& out) const;
    // Follows the dataset into and out of insert state; true when that changed.
    bool TrackInsert();
    // The position the current record is shown at: the insert row while inserting.
    int64_t CurrentPosition() const;
    // Filtered mode: the accepted records around the current one, keeping the top row when
    // the current record is still within reach of it.
    void FetchFiltered();
    int Rows() const;

    TDataSet* m_dataSet = nullptr;
    int m_observerId = 0;
    std::vector<int> m_fieldMap;
    mutable TRowWindow m_window;
    int m_codePage = 0;
    bool m_filteredMode = false;
    TDataSetState m_lastState = TDataSetState::dsInactive;  // as last seen by an event
    bool m_walking = false;  // the model's own walk: its events are not news
    bool m_countPending = false;  // the window was placed on a lower bound of the count
    int64_t m_insertAt = -1;      // the row position of the record being inserted, -1 when none
    int64_t m_lastPosition = -1;  // the current record's position when last seen outside insert
    std::vector<std::pair<int64_t, TRecord>> m_filteredRows;  // position and record
};

}  // namespace korvex
