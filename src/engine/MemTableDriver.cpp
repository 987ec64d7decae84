#include "engine/MemTableDriver.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>

#include "engine/EngineError.h"
#include "engine/FieldText.h"
#include "engine/IndexDefs.h"
#include "engine/ValueOps.h"

namespace korvex {

namespace {

struct TKeySpec {
    std::vector<size_t> Fields;
    bool CaseInsensitive = false;
    bool Descending = false;
};

TKeySpec KeySpecFor(const TIndexDef& index, const std::vector<TFieldDef>& fields) {
    if (index.Options.Contains(TIndexOption::ixExpression))
        throw EDBEngineError(kErrNotSupported, "In-memory tables have no expression indexes");
    TKeySpec spec;
    spec.CaseInsensitive = index.Options.Contains(TIndexOption::ixCaseInsensitive);
    spec.Descending = index.Options.Contains(TIndexOption::ixDescending);
    for (const std::string& name : SplitFieldList(index.Fields)) {
        const auto it = std::find_if(fields.begin(), fields.end(),
                                     [&](const TFieldDef& f) { return SameTextNoCase(f.Name, name); });
        if (it == fields.end())
            throw EDBEngineError(kErrInvalidRequest, "Index '" + index.Name + "' names unknown field '" + name + "'");
        spec.Fields.push_back(static_cast<size_t>(it - fields.begin()));
    }
    if (spec.Fields.empty())
        throw EDBEngineError(kErrInvalidRequest, "Index '" + index.Name + "' has no fields");
    return spec;
}

// Compares the first `n` key fields of two records in index order.
int CompareKeys(const TKeySpec& spec, const TRecord& a, const TRecord& b, size_t n) {
    for (size_t i = 0; i < n && i < spec.Fields.size(); ++i) {
        const size_t f = spec.Fields[i];
        const int c = CompareValues(a.at(f), b.at(f), spec.CaseInsensitive);
        if (c != 0) return spec.Descending ? -c : c;
    }
    return 0;
}

bool IsUnique(const TIndexDef& index) {
    return index.Options.Contains(TIndexOption::ixUnique) ||
           index.Options.Contains(TIndexOption::ixPrimary);
}

[[noreturn]] void ThrowKeyViolation(const TIndexDef& index) {
    throw EDBEngineError(kErrKeyViolation,
                         index.Name.empty() ? std::string("Key violation")
                                            : "Key violation in index '" + index.Name + "'");
}

// Throws when two rows share a key of a unique index.
void CheckNoDuplicates(const TIndexDef& index, const TMemTableData& data) {
    const TKeySpec spec = KeySpecFor(index, data.Fields);
    std::vector<const TRecord*> rows;
    for (const auto& row : data.Rows) rows.push_back(&row.Values);
    std::sort(rows.begin(), rows.end(), [&](const TRecord* a, const TRecord* b) {
        return CompareKeys(spec, *a, *b, spec.Fields.size()) < 0;
    });
    for (size_t i = 1; i < rows.size(); ++i)
        if (CompareKeys(spec, *rows[i - 1], *rows[i], spec.Fields.size()) == 0)
            ThrowKeyViolation(index);
}

}  // namespace

std::shared_ptr<TMemTableData> TMemTableDriver::NewData(std::vector<TFieldDef> fields,
                                                        std::vector<TIndexDef> indexes) {
    auto data = std::make_shared<TMemTableData>();
    std::set<std::string> names;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].Name.empty() || !names.insert(UpperAscii(fields[i].Name)).second)
            throw EDBEngineError(kErrInvalidRequest,
                                 "Field name '" + fields[i].Name + "' is empty or used twice");
        fields[i].FieldNo = static_cast<int>(i) + 1;
    }
    data->Fields = std::move(fields);
    for (const TIndexDef& index : indexes) KeySpecFor(index, data->Fields);
    data->Indexes = std::move(indexes);
    return data;
}

TMemTableDriver::TMemTableDriver(std::shared_ptr<TMemTableData> data, const TOpenOptions& options)
    : m_data(std::move(data)), m_readOnly(options.ReadOnly), m_exclusive(options.Exclusive) {
    if (m_data->OpenExclusive || (m_exclusive && m_data->OpenCount > 0))
        throw EDBEngineError(kErrTableLocked, "Table is busy: it is open elsewhere");
    ++m_data->OpenCount;
    m_data->OpenExclusive = m_exclusive;
}

TMemTableDriver::~TMemTableDriver() {
    --m_data->OpenCount;
    if (m_exclusive) m_data->OpenExclusive = false;
}

TCursorProps TMemTableDriver::CursorProps() const {
    TCursorProps props;
    props.TableType = "MEMORY";
    props.ReadOnly = m_readOnly;
    if (m_readOnly) props.ReadOnlyReason = "Opened read-only";
    return props;
}

const TIndexDef* TMemTableDriver::OrderIndex() const {
    for (const TIndexDef& index : m_data->Indexes) {
        if (m_order.empty() ? index.Options.Contains(TIndexOption::ixPrimary)
                            : SameTextNoCase(index.Name, m_order))
            return &index;
    }
    return nullptr;
}

const std::vector<size_t>& TMemTableDriver::View() {
    if (m_viewVersion == m_data->Version && m_view.size() == m_data->Rows.size()) return m_view;
    m_view.resize(m_data->Rows.size());
    for (size_t i = 0; i < m_view.size(); ++i) m_view[i] = i;
    if (const TIndexDef* index = OrderIndex()) {
        const TKeySpec spec = KeySpecFor(*index, m_data->Fields);
        std::stable_sort(m_view.begin(), m_view.end(), [&](size_t a, size_t b) {
            return CompareKeys(spec, m_data->Rows[a].Values, m_data->Rows[b].Values,
                               spec.Fields.size()) < 0;
        });
    }
    m_viewVersion = m_data->Version;
    return m_view;
}

size_t TMemTableDriver::RowAt(int64_t pos) {
    if (pos < 0 || static_cast<size_t>(pos) >= m_data->Rows.size())
        throw EDBEngineError(kErrRecordNotFound, "Record position out of range");
    if (!OrderIndex()) return static_cast<size_t>(pos);  // natural order: rows as stored
    return View()[static_cast<size_t>(pos)];
}

int64_t TMemTableDriver::PositionOfRow(uint64_t id) {
    if (!OrderIndex()) {  // rows are stored in ascending id order
        const auto& rows = m_data->Rows;
        const auto it = std::lower_bound(rows.begin(), rows.end(), id,
                                         [](const TMemTableData::TRow& r, uint64_t v) { return r.Id < v; });
        return it != rows.end() && it->Id == id ? static_cast<int64_t>(it - rows.begin()) : -1;
    }
    const auto& view = View();
    for (size_t i = 0; i < view.size(); ++i)
        if (m_data->Rows[view[i]].Id == id) return static_cast<int64_t>(i);
    return -1;
}

void TMemTableDriver::ReadRecord(int64_t pos, TRecord& out) { out = m_data->Rows[RowAt(pos)].Values; }

std::string TMemTableDriver::Bookmark(int64_t pos) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(m_data->Rows[RowAt(pos)].Id));
    return text;
}

std::optional<int64_t> TMemTableDriver::PositionOf(const std::string& bookmark) {
    uint64_t id = 0;
    const char* end = bookmark.data() + bookmark.size();
    if (bookmark.size() != 16 || std::from_chars(bookmark.data(), end, id, 16).ptr != end)
        return std::nullopt;
    const int64_t pos = PositionOfRow(id);
    return pos < 0 ? std::nullopt : std::optional<int64_t>(pos);
}

void TMemTableDriver::CheckWritable() const {
    if (m_readOnly) throw EDBEngineError(kErrReadOnly, "Table is read-only");
}

TRecord TMemTableDriver::Checked(const TRecord& record) const {
    TRecord out = record;
    out.resize(m_data->Fields.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = CoerceValue(m_data->Fields[i], out[i]);
    return out;
}

void TMemTableDriver::CheckUnique(const TRecord& record, uint64_t skipId) {
    const TIndexDef* order = OrderIndex();
    for (const TIndexDef& index : m_data->Indexes) {
        if (!IsUnique(index)) continue;
        if (&index == order) {
            if (KeyTakenInView(record, skipId)) ThrowKeyViolation(index);
            continue;
        }
        const TKeySpec spec = KeySpecFor(index, m_data->Fields);
        for (const auto& row : m_data->Rows)
            if (row.Id != skipId && CompareKeys(spec, row.Values, record, spec.Fields.size()) == 0)
                ThrowKeyViolation(index);
    }
}

bool TMemTableDriver::KeyTakenInView(const TRecord& record, uint64_t skipId) {
    const TKeySpec spec = KeySpecFor(*OrderIndex(), m_data->Fields);
    const auto& view = View();
    const size_t n = spec.Fields.size();
    auto it = std::lower_bound(view.begin(), view.end(), record, [&](size_t row, const TRecord& key) {
        return CompareKeys(spec, m_data->Rows[row].Values, key, n) < 0;
    });
    for (; it != view.end() && CompareKeys(spec, m_data->Rows[*it].Values, record, n) == 0; ++it)
        if (m_data->Rows[*it].Id != skipId) return true;
    return false;
}

int64_t TMemTableDriver::PlaceAppendedRow() {
    const TIndexDef* index = OrderIndex();
    const size_t row = m_data->Rows.size() - 1;
    if (!index || m_viewVersion + 1 != m_data->Version || m_view.size() != row) return -1;
    const TKeySpec spec = KeySpecFor(*index, m_data->Fields);
    const TRecord& values = m_data->Rows[row].Values;
    // After its equals, as the stable sort of the whole view would put it.
    const auto it = std::upper_bound(m_view.begin(), m_view.end(), values, [&](const TRecord& key, size_t other) {
        return CompareKeys(spec, key, m_data->Rows[other].Values, spec.Fields.size()) < 0;
    });
    const auto pos = it - m_view.begin();
    m_view.insert(it, row);
    m_viewVersion = m_data->Version;
    return static_cast<int64_t>(pos);
}

int64_t TMemTableDriver::InsertRecord(const TRecord& record) {
    CheckWritable();
    TRecord values = Checked(record);
    for (size_t i = 0; i < values.size(); ++i) {
        if (m_data->Fields[i].DataType != TFieldType::ftAutoInc) continue;
        if (values[i].IsNull()) values[i] = TValue::Integer(m_data->NextAutoInc);
    }
    CheckUnique(values, 0);
    for (size_t i = 0; i < values.size(); ++i)
        if (m_data->Fields[i].DataType == TFieldType::ftAutoInc)
            m_data->NextAutoInc = std::max(m_data->NextAutoInc, values[i].AsInteger() + 1);
    const uint64_t id = m_data->NextId++;
    m_data->Rows.push_back({id, std::move(values)});
    ++m_data->Version;
    const int64_t placed = PlaceAppendedRow();
    return placed >= 0 ? placed : PositionOfRow(id);
}

int64_t TMemTableDriver::UpdateRecord(int64_t pos, const TRecord& record) {
    CheckWritable();
    const size_t row = RowAt(pos);
    TRecord values = Checked(record);
    CheckUnique(values, m_data->Rows[row].Id);
    m_data->Rows[row].Values = std::move(values);
    ++m_data->Version;
    return PositionOfRow(m_data->Rows[row].Id);
}

void TMemTableDriver::DeleteRecord(int64_t pos) {
    CheckWritable();
    const size_t row = RowAt(pos);
    m_data->Rows.erase(m_data->Rows.begin() + static_cast<std::ptrdiff_t>(row));
    ++m_data->Version;
}

void TMemTableDriver::EmptyTable() {
    CheckWritable();
    m_data->Rows.clear();
    ++m_data->Version;
}

void TMemTableDriver::SetOrder(const std::string& indexName) {
    if (!indexName.empty()) {
        const auto& indexes = m_data->Indexes;
        if (std::none_of(indexes.begin(), indexes.end(),
                         [&](const TIndexDef& i) { return SameTextNoCase(i.Name, indexName); }))
            throw EDBEngineError(kErrInvalidRequest, "Index '" + indexName + "' not found");
    }
    m_order = indexName;
    m_viewVersion = UINT64_MAX;
}

std::optional<int64_t> TMemTableDriver::SeekKey(const TRecord& keyValues) {
    const TIndexDef* index = OrderIndex();
    if (!index || keyValues.empty()) return std::nullopt;
    const TKeySpec spec = KeySpecFor(*index, m_data->Fields);
    if (spec.Descending || keyValues.size() > spec.Fields.size()) return std::nullopt;
    TRecord probe(m_data->Fields.size());
    for (size_t i = 0; i < keyValues.size(); ++i) probe[spec.Fields[i]] = keyValues[i];
    const auto& view = View();
    const auto it = std::lower_bound(view.begin(), view.end(), probe, [&](size_t row, const TRecord& key) {
        return CompareKeys(spec, m_data->Rows[row].Values, key, keyValues.size()) < 0;
    });
    return static_cast<int64_t>(it - view.begin());
}

void TMemTableDriver::AddIndex(const TIndexDef& def) {
    CheckWritable();
    KeySpecFor(def, m_data->Fields);
    for (const TIndexDef& index : m_data->Indexes) {
        if (SameTextNoCase(index.Name, def.Name))
            throw EDBEngineError(kErrInvalidRequest, "Index '" + def.Name + "' already exists");
        if (def.Options.Contains(TIndexOption::ixPrimary) &&
            index.Options.Contains(TIndexOption::ixPrimary))
            throw EDBEngineError(kErrInvalidRequest, "The table already has a primary index");
    }
    if (IsUnique(def)) CheckNoDuplicates(def, *m_data);
    m_data->Indexes.push_back(def);
    ++m_data->Version;
}

void TMemTableDriver::DeleteIndex(const std::string& name) {
    CheckWritable();
    auto& indexes = m_data->Indexes;
    const auto it = std::find_if(indexes.begin(), indexes.end(),
                                 [&](const TIndexDef& i) { return SameTextNoCase(i.Name, name); });
    if (it == indexes.end()) throw EDBEngineError(kErrInvalidRequest, "Index '" + name + "' not found");
    indexes.erase(it);
    if (SameTextNoCase(m_order, name)) m_order.clear();
    ++m_data->Version;
}

}  // namespace korvex
