// TSqlIndexScan: one pass of a virtual-table cursor over a table's records: the whole table
// in natural order, one record by rowid, or the records of an index between bounds on its
// leading field (seeking with the driver's SeekKey). PlanIndexScan chooses the pass for
// SQLite's planner. SQLite checks every constraint again, so a pass may return more records
// than the constraints admit, never fewer. The scan borrows the table; the cursor owns the scan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/sql/SqlTable.h"
#include "engine/sql/SqlValues.h"

struct sqlite3_index_info;

namespace korvex {

void PlanIndexScan(TSqlTable& table, sqlite3_index_info* info);

class TSqlIndexScan {
public:
    explicit TSqlIndexScan(TSqlTable& table) : m_table(&table) {}

    // `plan` and `index` as PlanIndexScan chose them; `args` the constraint values.
    void Start(int plan, const std::string& index, const std::vector<TSqlCell>& args);
    void Next();
    bool AtEnd() const { return m_end; }
    const TRecord& Record();
    int64_t Rowid();
    TSqlTable& Table() { return *m_table; }

private:
    void StartRange(int plan, const std::vector<TSqlCell>& args);
    void Settle();  // loads the record at m_pos and ends the scan past the bounds
    bool PastBounds() const;
    void Load();

    TSqlTable* m_table;
    std::string m_order;
    int64_t m_pos = 0;
    int64_t m_count = 0;
    bool m_end = true;
    bool m_single = false;
    bool m_loaded = false;
    TRecord m_record;
    int m_keyField = -1;
    bool m_caseInsensitive = false;
    std::optional<TValue> m_equal;
    std::optional<TValue> m_upper;
};

}  // namespace korvex
