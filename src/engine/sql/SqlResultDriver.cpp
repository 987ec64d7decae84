#include "engine/sql/SqlResultDriver.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>

#include "engine/EngineError.h"
#include "engine/FieldText.h"
#include "engine/sql/SqlLiveCheck.h"
#include "engine/sql/SqlTable.h"
#include "engine/sql/SqlTypes.h"
#include "engine/sql/SqlUnicode.h"
#include "engine/sql/SqlValues.h"
#include "foundation/Errors.h"

namespace korvex {

namespace {

constexpr const char* kNotLive =
    "This query result cannot be changed: only a single-table SELECT without grouping, aggregates, "
    "DISTINCT, set operations or joins gives a live result";

// A computed value as SQLite typed it; the column's kind is decided when all rows are in.
TValue RawValue(const TSqlCell& c, int codePage) {
    switch (c.Type) {
        case SQLITE_INTEGER: return TValue::Integer(c.Int);
        case SQLITE_FLOAT: return TValue::Float(c.Float);
        case SQLITE_TEXT: return TValue::Text(Utf8ToTableTextLossy(c.Bytes, codePage));
        case SQLITE_BLOB: return TValue::Bytes(std::string(c.Bytes));
        default: return TValue();
    }
}

}  // namespace

TSqlResultDriver::TSqlResultDriver(std::unique_ptr<TSqlConnection> connection, const std::string& sql,
                                   bool requestLive, const TSqlProgress& progress)
    : m_connection(std::move(connection)), m_progress(progress), m_notLive(kNotLive) {
    if (IsDataDefinition(sql) || IsDataChange(sql))
        throw EDBEngineError(kErrSqlStatement, "The statement returns no rows: run it with ExecSQL\n\n" + sql);
    const bool oneTable = CanBeLive(sql);
    if (requestLive && oneTable) m_connection->SetWriteMode();
    if (oneTable) {
        // The statement with the rowid first; streamed when every other column is a field.
        auto stream = std::make_unique<TSqlStatement>(m_connection->Prepare(WithRowid(sql)));
        if (auto source = Describe(*stream, 1)) {
            m_stream = std::move(stream);
            m_ended = false;
            m_source = source;
            if (requestLive) {
                m_base = std::move(source);
                m_notLive.clear();
            }
            return;
        }
    }
    TSqlStatement stmt = m_connection->Prepare(sql);
    if (stmt.ColumnCount() == 0)
        throw EDBEngineError(kErrSqlStatement, "The statement returns no rows: run it with ExecSQL\n\n" + sql);
    Describe(stmt, 0);
    ReadRows(stmt, 0, progress);
    TypeComputedColumns();
}

TSqlResultDriver::~TSqlResultDriver() = default;

std::shared_ptr<TSqlTable> TSqlResultDriver::Describe(TSqlStatement& stmt, int first) {
    sqlite3_stmt* s = stmt.Handle();
    m_fields.clear();
    m_baseField.clear();
    m_computed.clear();
    std::shared_ptr<TSqlTable> only;
    bool single = true;
    for (int i = first; i < stmt.ColumnCount(); ++i) {
        const char* table = sqlite3_column_table_name(s, i);
        const char* origin = sqlite3_column_origin_name(s, i);
        auto source = table ? m_connection->Catalog().Attached(table) : nullptr;
        int baseField = -1;
        for (size_t k = 0; source && origin && k < source->ColumnNames().size(); ++k)
            if (source->ColumnNames()[k] == origin) baseField = static_cast<int>(k);
        TFieldDef def;
        if (baseField >= 0) {
            def = source->FieldDefs()[static_cast<size_t>(baseField)];
            if (!m_codePage) m_codePage = source->CodePage();
            single = single && (!only || only == source);
            only = source;
        } else {
            single = false;
        }
        def.Name = sqlite3_column_name(s, i);
        def.FieldNo = i - first + 1;
        def.Required = false;
        m_computed.push_back(baseField < 0);
        m_baseField.push_back(baseField);
        m_fields.push_back(def);
    }
    for (auto& f : m_fields) f.Name = Utf8ToTableTextLossy(f.Name, m_codePage);
    return single ? only : nullptr;
}

void TSqlResultDriver::ReadRows(TSqlStatement& stmt, int first, const TSqlProgress& progress) {
    sqlite3_stmt* s = stmt.Handle();
    while (stmt.Step()) {
        TRow row;
        row.Id = first ? sqlite3_column_int64(s, 0) : m_nextId++;
        row.Values.reserve(m_fields.size());
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const TSqlCell cell = CellOf(s, static_cast<int>(i) + first);
            if (m_computed[i] || cell.Type == SQLITE_NULL) {
                row.Values.push_back(RawValue(cell, m_codePage));
            } else if (SqlValueKindFor(m_fields[i].DataType) == TValueKind::Text && cell.Type == SQLITE_TEXT) {
                row.Values.push_back(TValue::Text(Utf8ToTableTextLossy(cell.Bytes, m_codePage)));
            } else {
                row.Values.push_back(ValueFromCell(cell, m_fields[i], m_codePage));
            }
        }
        m_rows.push_back(std::move(row));
        if (progress && !progress(static_cast<int64_t>(m_rows.size()))) throw EAbort();
    }
}

void TSqlResultDriver::TypeComputedColumns() {
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (!m_computed[i]) continue;
        bool text = false, real = false, blob = false, any = false, wide = false;
        int length = 1;
        for (const TRow& r : m_rows) {
            const TValue& v = r.Values[i];
            any = any || !v.IsNull();
            text = text || v.Kind() == TValueKind::Text;
            real = real || v.Kind() == TValueKind::Float;
            blob = blob || v.Kind() == TValueKind::Bytes;
            wide = wide || (v.Kind() == TValueKind::Integer && (v.AsInteger() > INT32_MAX || v.AsInteger() < INT32_MIN));
        }
        TFieldDef& def = m_fields[i];
        def.DataType = blob ? TFieldType::ftBlob
                       : text || !any ? TFieldType::ftString
                       : real ? TFieldType::ftFloat
                       : wide ? TFieldType::ftLargeint
                              : TFieldType::ftInteger;
        for (TRow& r : m_rows) {
            TValue& v = r.Values[i];
            if (v.IsNull()) continue;
            if (def.DataType == TFieldType::ftString && v.Kind() != TValueKind::Text)
                v = TValue::Text(v.Kind() == TValueKind::Integer ? std::to_string(v.AsInteger()) : FloatToText(v.AsFloat()));
            else if (def.DataType == TFieldType::ftFloat && v.Kind() == TValueKind::Integer)
                v = TValue::Float(static_cast<double>(v.AsInteger()));
            if (v.Kind() == TValueKind::Text) length = std::max(length, static_cast<int>(v.AsBytes().size()));
        }
        def.Size = def.DataType == TFieldType::ftString ? length : 0;
    }
}

TCursorProps TSqlResultDriver::CursorProps() const {
    TCursorProps p;
    p.TableType = "SQL";
    p.CodePage = m_codePage;
    p.ReadOnly = !m_base;
    p.ReadOnlyReason = m_notLive;
    return p;
}

void TSqlResultDriver::FetchTo(int64_t pos) {
    if (m_ended) return;
    while (pos < 0 || static_cast<int64_t>(m_ids.size()) <= pos) {
        if (!m_stream->Step()) {
            m_stream.reset();
            m_ended = true;
            return;
        }
        m_ids.push_back(sqlite3_column_int64(m_stream->Handle(), 0));
        if (pos < 0 && m_progress && !m_progress(static_cast<int64_t>(m_ids.size())))
            throw EAbort();
    }
}

int64_t TSqlResultDriver::RowCount() const {
    return static_cast<int64_t>(m_source ? m_ids.size() : m_rows.size());
}

int64_t TSqlResultDriver::RecordCount() {
    FetchTo(-1);
    return RowCount();
}

std::optional<int64_t> TSqlResultDriver::KnownRecordCount() {
    if (!m_ended) return std::nullopt;
    return RowCount();
}

bool TSqlResultDriver::HasRecord(int64_t pos) {
    if (pos < 0) return false;
    FetchTo(pos);
    return pos < RowCount();
}

size_t TSqlResultDriver::RowIndex(int64_t pos) {
    if (pos >= 0) FetchTo(pos);
    if (pos < 0 || pos >= RowCount())
        throw EDBEngineError(kErrRecordNotFound, "No record at position " + std::to_string(pos));
    return static_cast<size_t>(pos);
}

int64_t TSqlResultDriver::RowId(int64_t pos) {
    const size_t i = RowIndex(pos);
    return m_source ? m_ids[i] : m_rows[i].Id;
}

void TSqlResultDriver::ReadRecord(int64_t pos, TRecord& out) {
    if (!m_source) {
        out = m_rows[RowIndex(pos)].Values;
        return;
    }
    TRecord stored;
    m_source->Driver().ReadRecord(m_source->PositionOfRowid(RowId(pos)), stored);
    out.resize(m_fields.size());
    for (size_t i = 0; i < m_fields.size(); ++i) out[i] = stored.at(static_cast<size_t>(m_baseField[i]));
}

std::string TSqlResultDriver::Bookmark(int64_t pos) { return std::to_string(RowId(pos)); }

std::optional<int64_t> TSqlResultDriver::PositionOf(const std::string& bookmark) {
    for (int64_t i = 0; i < RowCount(); ++i)
        if (std::to_string(m_source ? m_ids[static_cast<size_t>(i)] : m_rows[static_cast<size_t>(i)].Id) == bookmark)
            return i;
    return std::nullopt;
}

// Before the first change the rest of the rowids are read: the statement must not be stepping
// through the table while its records move.
void TSqlResultDriver::CheckLive() {
    if (!m_base) throw EDBEngineError(kErrReadOnly, m_notLive);
    m_base->CheckWritable();
    FetchTo(-1);
}

int64_t TSqlResultDriver::BasePosition(int64_t pos) { return m_base->PositionOfRowid(RowId(pos)); }

TRecord TSqlResultDriver::BaseRecord(const TRecord& record, TRecord base) const {
    base.resize(m_base->FieldDefs().size());
    for (size_t i = 0; i < m_fields.size() && i < record.size(); ++i)
        if (m_baseField[i] >= 0) base[static_cast<size_t>(m_baseField[i])] = record[i];
    return base;
}

int64_t TSqlResultDriver::InsertRecord(const TRecord& record) {
    CheckLive();
    const int64_t basePos = m_base->Driver().InsertRecord(BaseRecord(record, {}));
    m_ids.push_back(m_base->RowidAt(basePos));
    return static_cast<int64_t>(m_ids.size()) - 1;
}

int64_t TSqlResultDriver::UpdateRecord(int64_t pos, const TRecord& record) {
    CheckLive();
    const int64_t basePos = BasePosition(pos);
    TRecord stored;
    m_base->Driver().ReadRecord(basePos, stored);
    m_base->Driver().UpdateRecord(basePos, BaseRecord(record, std::move(stored)));
    return pos;
}

void TSqlResultDriver::DeleteRecord(int64_t pos) {
    CheckLive();
    m_base->Driver().DeleteRecord(BasePosition(pos));
    m_ids.erase(m_ids.begin() + static_cast<long>(RowIndex(pos)));
}

void TSqlResultDriver::EmptyTable() {
    throw EDBEngineError(kErrNotSupported, "A query result cannot be emptied; delete its records instead");
}

void TSqlResultDriver::SetOrder(const std::string& indexName) {
    if (!indexName.empty()) throw EDBEngineError(kErrNotSupported, "A query result has no indexes");
}

void TSqlResultDriver::AddIndex(const TIndexDef&) {
    throw EDBEngineError(kErrNotSupported, "A query result has no indexes");
}

void TSqlResultDriver::DeleteIndex(const std::string&) {
    throw EDBEngineError(kErrNotSupported, "A query result has no indexes");
}

void TSqlResultDriver::Pack() { throw EDBEngineError(kErrNotSupported, "A query result cannot be packed"); }

}  // namespace korvex
