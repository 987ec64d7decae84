// The incremental search's half of TDataSet: SearchField, which finds a typed text (or value)
// in one field by an index seek where the order allows, else by a walk that reads only that
// field of each record.
#include "engine/DataSet.h"

#include "engine/EngineError.h"
#include "engine/FieldText.h"
#include "engine/ValueOps.h"

namespace korvex {

namespace {

unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

bool IsTextSearch(const TValue& key) { return key.Kind() == TValueKind::Text; }

bool Matches(const TFieldSearch& search, const TValue& key, const TValue& value) {
    if (!IsTextSearch(key)) return CompareValues(value, key) == 0;
    if (value.Kind() != TValueKind::Text) return false;
    const std::string& bytes = value.AsBytes();
    return MappedStartsWith(bytes, search.Text, *search.Map) ||
           (search.AltMap && MappedStartsWith(bytes, search.Text, *search.AltMap));
}

}  // namespace

std::optional<TIndexDef> TDataSet::OrderLeadingWith(const TField& field) const {
    const std::string order = m_driver->Order();
    for (const TIndexDef& def : m_driver->IndexDefs()) {
        if (!SameTextNoCase(def.Name, order)) continue;
        if (def.Options.Contains(TIndexOption::ixExpression) || def.Options.Contains(TIndexOption::ixDescending))
            return std::nullopt;
        const std::vector<std::string> fields = SplitFieldListUpper(def.Fields);
        if (fields.empty() || fields.front() != UpperAscii(field.FieldName())) return std::nullopt;
        return def;
    }
    return std::nullopt;
}

// From `pos` on while the records still belong to the searched range (their value begins with
// `exactPrefix` byte for byte, or without one, they match): the first one the filter accepts.
std::optional<int64_t> TDataSet::FirstAcceptedFrom(int64_t pos, const TFieldSearch& search, const TValue& key,
                                                   const std::string* exactPrefix) {
    const int slot = Fields(search.Field).RecordSlot();
    std::vector<bool> wanted(m_driver->FieldDefs().size(), false);
    wanted.at(static_cast<size_t>(slot)) = true;
    TRecord row;
    for (int64_t scanned = 1; m_driver->HasRecord(pos); ++pos, ++scanned) {
        m_driver->ReadFields(pos, wanted, row);
        const TValue& value = row.at(static_cast<size_t>(slot));
        const bool inRange = exactPrefix ? value.Kind() == TValueKind::Text &&
                                               value.AsBytes().compare(0, exactPrefix->size(), *exactPrefix) == 0
                                         : Matches(search, key, value);
        if (!inRange) break;
        if (Matches(search, key, value)) {
            LoadAt(pos);
            if (Accepts()) return pos;
        }
        ScanTick(scanned, m_driver->RecordCount());
    }
    return std::nullopt;
}

// A case-sensitive byte-ordered index keeps each spelling of a prefix together ("Nov" and
// "NOV" apart): the spellings are tried in byte order, a letter at a time, dropping every
// spelling that no record begins with, so the first spelling that leads to an accepted
// record holds the first match.
std::optional<int64_t> TDataSet::SeekTextVariants(const TFieldSearch& search, std::string& prefix, bool& failed) {
    const size_t k = prefix.size();
    const TByteTable& map = *search.Map;
    const unsigned char wanted = map[Byte(search.Text[k])];
    const int slot = Fields(search.Field).RecordSlot();
    std::vector<bool> fields(m_driver->FieldDefs().size(), false);
    fields.at(static_cast<size_t>(slot)) = true;
    TRecord row;
    for (int b = 1; b < 256 && !failed; ++b) {
        if (map[static_cast<size_t>(b)] != wanted) continue;
        prefix.push_back(static_cast<char>(b));
        const std::optional<int64_t> start = m_driver->SeekKey(TRecord{TValue::Text(prefix)});
        if (!start) {
            failed = true;
            break;
        }
        if (m_driver->HasRecord(*start)) {
            m_driver->ReadFields(*start, fields, row);
            const TValue& value = row.at(static_cast<size_t>(slot));
            if (value.Kind() == TValueKind::Text && value.AsBytes().compare(0, prefix.size(), prefix) == 0) {
                const TValue key = TValue::Text(search.Text);
                const std::optional<int64_t> found = k + 1 == search.Text.size()
                                                         ? FirstAcceptedFrom(*start, search, key, &prefix)
                                                         : SeekTextVariants(search, prefix, failed);
                if (found) return found;
            }
        }
        prefix.pop_back();
    }
    return std::nullopt;
}

std::optional<int64_t> TDataSet::SeekSearch(const TFieldSearch& search, const TValue& key, bool& sought) {
    sought = false;
    const std::optional<TIndexDef> index = OrderLeadingWith(Fields(search.Field));
    if (!index) return std::nullopt;
    if (!IsTextSearch(key)) {
        const std::optional<int64_t> start = m_driver->SeekKey(TRecord{key});
        if (!start) return std::nullopt;
        sought = true;
        return FirstAcceptedFrom(*start, search, key, nullptr);
    }
    if (search.AltMap || !m_driver->PrefixesAdjacent()) return std::nullopt;
    if (index->Options.Contains(TIndexOption::ixCaseInsensitive)) {
        // Every spelling sorts together: one seek with the text as the table's upper case has it.
        std::string upper = search.Text;
        for (char& c : upper) c = static_cast<char>((*search.Map)[Byte(c)]);
        const std::optional<int64_t> start = m_driver->SeekKey(TRecord{TValue::Text(upper)});
        if (!start) return std::nullopt;
        sought = true;
        return FirstAcceptedFrom(*start, search, key, nullptr);
    }
    std::string prefix;
    bool failed = false;
    const std::optional<int64_t> found = SeekTextVariants(search, prefix, failed);
    sought = !failed;
    return failed ? std::nullopt : found;
}

std::optional<int64_t> TDataSet::WalkSearch(const TFieldSearch& search, const TValue& key, int64_t from, int step) {
    const int slot = Fields(search.Field).RecordSlot();
    std::vector<bool> wanted(m_driver->FieldDefs().size(), false);
    wanted.at(static_cast<size_t>(slot)) = true;
    TRecord row;
    int64_t count = -1;  // counted when the first record is passed over
    int64_t scanned = 0;
    for (int64_t pos = from; pos >= 0 && m_driver->HasRecord(pos); pos += step) {
        m_driver->ReadFields(pos, wanted, row);
        if (Matches(search, key, row.at(static_cast<size_t>(slot)))) {
            LoadAt(pos);
            if (Accepts()) return pos;
        }
        if (count < 0) count = m_driver->RecordCount();
        ScanTick(++scanned, count);
    }
    return std::nullopt;
}

void TDataSet::MoveToFound(int64_t pos) {
    LoadAt(pos);
    m_bof = m_eof = false;
    Fire(AfterScroll);
    DataEvent(TDataEvent::deDataSetScroll);
}

bool TDataSet::SearchField(const TFieldSearch& search, TSearchStart start) {
    CheckActive();
    CheckBrowseMode();
    if (search.Field < 0 || search.Field >= FieldCount())
        throw EDBEngineError(kErrInvalidRequest, "SearchField: no field at place " + std::to_string(search.Field));
    const TField& field = Fields(search.Field);
    const bool text = ValueKindFor(field.DataType()) == TValueKind::Text;
    if (text && (search.Text.empty() || !search.Map)) return false;
    // Other kinds look for the value as the field holds it; a value it cannot hold is in no record.
    const TValue key = text ? TValue::Text(search.Text) : CoerceValue(field.Def(), search.Value);
    if (key.IsNull()) return false;

    const int64_t current = m_pos;
    if (current < 0 && (start == TSearchStart::Next || start == TSearchStart::Prior)) return false;
    std::optional<int64_t> found;
    try {
        bool sought = false;
        if (start == TSearchStart::First || start == TSearchStart::Current) {
            found = SeekSearch(search, key, sought);
            // The caller knows no match lies before the current record; a seek proves it.
            if (sought && start == TSearchStart::Current && found && *found < current) sought = false;
        }
        if (!sought) {
            int64_t from = 0;
            if (start == TSearchStart::Current) from = std::max<int64_t>(current, 0);
            if (start == TSearchStart::Next) from = current + 1;
            if (start == TSearchStart::Prior) from = current - 1;
            found = WalkSearch(search, key, from, start == TSearchStart::Prior ? -1 : +1);
        }
    } catch (...) {
        RestoreQuietly(current);
        throw;
    }
    if (!found) {
        RestoreQuietly(current);
        return false;
    }
    MoveToFound(*found);
    return true;
}

}  // namespace korvex
