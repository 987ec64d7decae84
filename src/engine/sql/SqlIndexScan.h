// TSqlIndexScan: one pass of a virtual-table cursor over a table's records, as a TSqlScanPlan
// says: the whole table in natural order, one record by rowid, or the records of an index
// between bounds on its leading field (seeking with the driver's SeekKey). It reads only the
// fields the statement uses and skips records whose stored values fail the plan's equality
// filters. The scan borrows the table; the cursor owns the scan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/sql/SqlScanPlan.h"
#include "engine/sql/SqlTable.h"
#include "engine/sql/SqlValues.h"

namespace korvex {

class TSqlIndexScan {
public:
    explicit TSqlIndexScan(TSqlTable& table) : m_table(&table) {}

    // `args`: the constraint values xFilter received for `plan`.
    void Start(const TSqlScanPlan& plan, const std::vector<TSqlCell>& args);
    void Next();
    bool AtEnd() const { return m_end; }
    // The value of field `field` of the current record.
    const TValue& Value(size_t field);
    int64_t Rowid();
    TSqlTable& Table() { return *m_table; }

private:
    // A field compared for equality with a value held as the table stores it.
    struct TFilter {
        size_t Field = 0;
        bool Text = false;
        std::string Bytes;  // text in the table's code page
        int64_t Int = 0;
    };

    void StartRange(const TSqlScanPlan& plan, const std::vector<TSqlCell>& args);
    void StartFilters(const TSqlScanPlan& plan, const std::vector<TSqlCell>& args);
    // Loads the record at m_pos (or the next one the filters admit) and ends the scan past
    // the bounds.
    void Settle();
    bool PastBounds() const;
    bool Admitted() const;
    void Load();

    TSqlTable* m_table;
    std::string m_order;
    int64_t m_pos = 0;
    int64_t m_count = 0;  // -1 while the driver does not have it at hand
    bool m_end = true;
    bool m_single = false;
    bool m_loaded = false;
    bool m_whole = false;         // every field of m_record is read
    std::vector<bool> m_wanted;   // the fields the statement reads; empty: all
    TRecord m_record;
    std::vector<TFilter> m_filters;
    int m_keyField = -1;
    bool m_caseInsensitive = false;
    std::optional<TValue> m_equal;
    std::optional<TValue> m_upper;
};

}  // namespace korvex
