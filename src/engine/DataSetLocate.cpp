// The searching half of TDataSet: Locate and the record filter.
#include "engine/DataSet.h"

#include "engine/EngineError.h"
#include "engine/FieldText.h"
#include "engine/ValueOps.h"

namespace korvex {

namespace {

bool IsTextKind(const TValue& v) {
    return v.Kind() == TValueKind::Text || v.Kind() == TValueKind::Bytes;
}

// The value to compare a field with: text stays text for text fields (a partial key may be
// shorter, a key too long simply finds nothing); other kinds are converted.
TValue KeyFor(const TField& field, const TValue& value) {
    const TValueKind kind = ValueKindFor(field.DataType());
    if (value.IsNull() || kind == TValueKind::Null) return value;
    if (kind == TValueKind::Text && value.Kind() == TValueKind::Text) return value;
    if (kind == TValueKind::Bytes && IsTextKind(value)) return TValue::Bytes(value.AsBytes());
    return CoerceValue(field.Def(), value);
}

}  // namespace

bool TDataSet::RecordMatches(const std::vector<int>& fields, const std::vector<TValue>& keys,
                             TLocateOptions options) const {
    const bool ci = options.Contains(TLocateOption::loCaseInsensitive);
    const bool partial = options.Contains(TLocateOption::loPartialKey);
    for (size_t i = 0; i < fields.size(); ++i) {
        const TValue& v = m_buffer.at(static_cast<size_t>(fields[i]));
        const bool match = partial && IsTextKind(keys[i]) ? ValueStartsWith(v, keys[i], ci)
                                                         : CompareValues(v, keys[i], ci) == 0;
        if (!match) return false;
    }
    return true;
}

// With an order whose leading fields are the searched ones, the driver seeks to the first
// candidate and matches follow one another from there.
bool TDataSet::LocateBySeek(const std::vector<int>& fields, const std::vector<TValue>& keys,
                            TLocateOptions options, int64_t& found) {
    const std::string order = m_driver->Order();
    const TIndexDef* index = nullptr;
    const auto defs = m_driver->IndexDefs();
    for (const TIndexDef& def : defs)
        if (SameTextNoCase(def.Name, order)) index = &def;
    if (!index || index->Options.Contains(TIndexOption::ixExpression) ||
        index->Options.Contains(TIndexOption::ixDescending) ||
        index->Options.Contains(TIndexOption::ixCaseInsensitive) !=
            options.Contains(TLocateOption::loCaseInsensitive))
        return false;
    if (options.Contains(TLocateOption::loPartialKey) && !m_driver->PrefixesAdjacent()) return false;
    const std::vector<std::string> indexFields = SplitFieldListUpper(index->Fields);
    if (indexFields.size() < fields.size()) return false;
    for (size_t i = 0; i < fields.size(); ++i)
        if (UpperAscii(FieldAtSlot(fields[i]).FieldName()) != indexFields[i]) return false;
    const auto start = m_driver->SeekKey(keys);
    if (!start) return false;
    found = -1;
    const int64_t count = m_driver->RecordCount();
    for (int64_t pos = *start; pos < count; ++pos) {
        LoadAt(pos);
        if (!RecordMatches(fields, keys, options)) break;
        if (Accepts()) {
            found = pos;
            break;
        }
        ScanTick(pos - *start + 1, count);
    }
    return true;
}

bool TDataSet::Locate(const std::string& keyFields, const std::vector<TValue>& keyValues,
                      TLocateOptions options) {
    CheckActive();
    CheckBrowseMode();
    std::vector<int> fields;
    for (const std::string& name : SplitFieldList(keyFields))
        fields.push_back(FieldByName(name).RecordSlot());
    if (fields.empty() || fields.size() != keyValues.size())
        throw EDBEngineError(kErrInvalidRequest, "Locate needs one value for each field of '" +
                                                     keyFields + "'");
    std::vector<TValue> keys;
    for (size_t i = 0; i < fields.size(); ++i) keys.push_back(KeyFor(FieldAtSlot(fields[i]), keyValues[i]));

    const int64_t current = m_pos;
    int64_t found = -1;
    try {
        if (!LocateBySeek(fields, keys, options, found)) {
            const int64_t count = m_driver->RecordCount();
            for (int64_t pos = 0; pos < count && found < 0; ++pos) {
                LoadAt(pos);
                if (RecordMatches(fields, keys, options) && Accepts()) found = pos;
                ScanTick(pos + 1, count);
            }
        }
    } catch (...) {
        RestoreQuietly(current);
        throw;
    }
    if (found < 0) {
        RestoreQuietly(current);
        return false;
    }
    m_pos = found;
    m_bof = m_eof = false;
    Fire(AfterScroll);
    DataEvent(TDataEvent::deDataSetScroll);
    return true;
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent filter) {
    m_filter = std::move(filter);
    if (Active() && m_filtered) Resync([] {});
}

void TDataSet::SetFiltered(bool filtered) {
    if (filtered == m_filtered) return;
    if (!Active()) {
        m_filtered = filtered;
        return;
    }
    CheckBrowseMode();
    m_filtered = filtered;
    First();
    DataEvent(TDataEvent::deDataSetChange);
}

}  // namespace korvex
