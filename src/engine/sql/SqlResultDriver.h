// TSqlResultDriver: the rows of one SELECT as a table driver, so that a query result is a
// dataset like a table. Owns the connection it ran on. A SELECT whose columns are all fields
// of one table (no grouping, aggregates, DISTINCT, set operations or joins) is streamed: the
// statement steps only as far as a reader asks, and the result keeps the rowid of each row
// reached, reading the values from the table when they are asked for; the count is unknown
// until the statement has ended. With requestLive such a result is live: edits, inserts and
// deletes reach the table through its driver (the remaining rowids are read first). Any other
// result is read whole when it opens and refuses changes with kErrReadOnly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/TableDriver.h"
#include "engine/sql/SqlConnection.h"

namespace korvex {

class TSqlTable;

// Called after each row read with the count so far; answering false aborts the open (EAbort).
using TSqlProgress = std::function<bool(int64_t rows)>;

class TSqlResultDriver : public TTableDriver {
public:
    // Runs `sql` (a statement that returns rows) on `connection`. With `requestLive` the
    // result is live when the statement allows it. Throws EDBEngineError with the statement.
    TSqlResultDriver(std::unique_ptr<TSqlConnection> connection, const std::string& sql, bool requestLive,
                     const TSqlProgress& progress = {});
    ~TSqlResultDriver() override;

    bool Live() const { return m_base != nullptr; }
    bool Streamed() const { return m_source != nullptr; }

    TCursorProps CursorProps() const override;
    const std::vector<TFieldDef>& FieldDefs() const override { return m_fields; }
    std::vector<TIndexDef> IndexDefs() const override { return {}; }
    // A streamed result reads to its end first (the progress may abort that with EAbort).
    int64_t RecordCount() override;
    std::optional<int64_t> KnownRecordCount() override;
    bool HasRecord(int64_t pos) override;
    bool DefersCount() const override { return Streamed() && !m_ended; }
    void ReadRecord(int64_t pos, TRecord& out) override;
    std::string Bookmark(int64_t pos) override;
    std::optional<int64_t> PositionOf(const std::string& bookmark) override;
    int64_t InsertRecord(const TRecord& record) override;
    int64_t UpdateRecord(int64_t pos, const TRecord& record) override;
    void DeleteRecord(int64_t pos) override;
    void EmptyTable() override;
    void SetOrder(const std::string& indexName) override;
    std::string Order() const override { return ""; }
    void AddIndex(const TIndexDef& def) override;
    void DeleteIndex(const std::string& name) override;
    void Pack() override;

private:
    struct TRow {
        int64_t Id = 0;  // the table's rowid for a live result, else the row's number
        TRecord Values;
    };

    // Fills the fields; answers the one table every column comes from, else nullptr.
    std::shared_ptr<TSqlTable> Describe(TSqlStatement& stmt, int first);
    void ReadRows(TSqlStatement& stmt, int first, const TSqlProgress& progress);
    // Streamed: steps the statement until the row at `pos` is reached or it ends (pos < 0: to
    // its end, telling the progress).
    void FetchTo(int64_t pos);
    int64_t RowCount() const;
    int64_t RowId(int64_t pos);
    void TypeComputedColumns();
    void CheckLive();
    int64_t BasePosition(int64_t pos);
    TRecord BaseRecord(const TRecord& record, TRecord base) const;
    size_t RowIndex(int64_t pos);

    std::unique_ptr<TSqlConnection> m_connection;
    std::vector<TFieldDef> m_fields;
    std::vector<int> m_baseField;    // per result field: the field of the live table, or -1
    std::vector<bool> m_computed;    // fields typed from their values
    std::vector<TRow> m_rows;           // a result read whole
    std::vector<int64_t> m_ids;         // a streamed result: the rowid of each row reached
    std::unique_ptr<TSqlStatement> m_stream;  // while a streamed result has not ended
    bool m_ended = true;
    TSqlProgress m_progress;
    std::shared_ptr<TSqlTable> m_source;  // the table of a streamed result
    std::shared_ptr<TSqlTable> m_base;    // the table of a live result
    int m_codePage = 0;
    int64_t m_nextId = 1;
    std::string m_notLive;
};

}  // namespace korvex
