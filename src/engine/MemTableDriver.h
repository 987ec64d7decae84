// TMemTableDriver: a table held in memory, for the dialogs' small tables and for tests of
// everything above the driver contract. The records live in a TMemTableData that the
// drivers of one table share (as opens of one file would); each driver keeps its own order.
// Natural order is insertion order; with a primary index, "" orders by it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/TableDriver.h"

namespace korvex {

struct TMemTableData {
    struct TRow {
        uint64_t Id = 0;
        TRecord Values;
    };
    std::vector<TFieldDef> Fields;
    std::vector<TIndexDef> Indexes;
    std::vector<TRow> Rows;  // insertion order
    uint64_t NextId = 1;
    int64_t NextAutoInc = 1;
    uint64_t Version = 0;    // bumped by every change of rows or indexes
    int OpenCount = 0;
    bool OpenExclusive = false;
};

class TMemTableDriver : public TTableDriver {
public:
    // Checks the definitions (names unique and not empty, index fields exist) and answers an
    // empty table; throws EDBEngineError.
    static std::shared_ptr<TMemTableData> NewData(std::vector<TFieldDef> fields,
                                                  std::vector<TIndexDef> indexes);

    // Throws kErrTableLocked when the table is open exclusively, or is open and an
    // exclusive open is asked for.
    TMemTableDriver(std::shared_ptr<TMemTableData> data, const TOpenOptions& options);
    ~TMemTableDriver() override;
    TMemTableDriver(const TMemTableDriver&) = delete;
    TMemTableDriver& operator=(const TMemTableDriver&) = delete;

    TCursorProps CursorProps() const override;
    const std::vector<TFieldDef>& FieldDefs() const override { return m_data->Fields; }
    std::vector<TIndexDef> IndexDefs() const override { return m_data->Indexes; }

    int64_t RecordCount() override { return static_cast<int64_t>(m_data->Rows.size()); }
    void ReadRecord(int64_t pos, TRecord& out) override;
    std::string Bookmark(int64_t pos) override;
    std::optional<int64_t> PositionOf(const std::string& bookmark) override;

    int64_t InsertRecord(const TRecord& record) override;
    int64_t UpdateRecord(int64_t pos, const TRecord& record) override;
    void DeleteRecord(int64_t pos) override;
    void EmptyTable() override;

    void SetOrder(const std::string& indexName) override;
    std::string Order() const override { return m_order; }
    std::optional<int64_t> SeekKey(const TRecord& keyValues) override;

    void AddIndex(const TIndexDef& def) override;
    void DeleteIndex(const std::string& name) override;
    void Pack() override {}

private:
    const std::vector<size_t>& View();  // row numbers in the current order
    size_t RowAt(int64_t pos);
    int64_t PositionOfRow(uint64_t id);
    const TIndexDef* OrderIndex() const;
    TRecord Checked(const TRecord& record) const;
    void CheckWritable() const;
    void CheckUnique(const TRecord& record, uint64_t skipId);
    // A key equal to `record`'s in the order index, other than row `skipId`, by binary search.
    bool KeyTakenInView(const TRecord& record, uint64_t skipId);
    // The position of the row just appended: placed into a current view by binary search
    // (appending stays O(log n) compares, not a sort per record); -1 when the view is stale.
    int64_t PlaceAppendedRow();

    std::shared_ptr<TMemTableData> m_data;
    bool m_readOnly;
    bool m_exclusive;
    std::string m_order;
    std::vector<size_t> m_view;
    uint64_t m_viewVersion = UINT64_MAX;
};

}  // namespace korvex
