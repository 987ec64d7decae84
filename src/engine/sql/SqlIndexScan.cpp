#include "engine/sql/SqlIndexScan.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>

#include "engine/EngineError.h"
#include "engine/sql/SqlUnicode.h"

namespace korvex {

namespace {

using P = TSqlScanPlan;

// Records the filters reject in a row before one is returned all the same (SQLite rejects
// it again), so that SQLite's progress handler and interrupt get their turn.
constexpr int kSkipRun = 4096;

}  // namespace

void TSqlIndexScan::Start(const TSqlScanPlan& plan, const std::vector<TSqlCell>& args) {
    m_single = false;
    m_keyField = -1;
    m_equal.reset();
    m_upper.reset();
    m_caseInsensitive = (plan.Pass & P::kNoCase) != 0;
    m_order = plan.Pass & P::kIndex ? plan.Index : "";
    m_table->UseOrder(m_order);
    // A count the driver does not have at hand (a dBASE table before its deleted records are
    // all found) is not waited for: the pass asks record by record whether there is one.
    m_count = m_table->Driver().KnownRecordCount().value_or(-1);
    m_pos = 0;
    StartFilters(plan, args);
    if (plan.Pass & P::kRowid) {
        m_single = true;
        const std::string* bookmark = args.at(0).Type == SQLITE_INTEGER ? m_table->BookmarkOf(args[0].Int) : nullptr;
        const auto pos = bookmark ? m_table->Driver().PositionOf(*bookmark) : std::nullopt;
        m_pos = pos.value_or(-1);
    } else if (plan.Pass & (P::kEqual | P::kLower | P::kUpper)) {
        StartRange(plan, args);
        // A unique key: the record found is the only one, so the pass need not read past it.
        m_single = (plan.Pass & P::kUnique) && m_equal;
    }
    m_wanted = plan.Columns;
    if (!m_wanted.empty()) {
        if (m_keyField >= 0) m_wanted.at(static_cast<size_t>(m_keyField)) = true;
        for (const TFilter& f : m_filters) m_wanted.at(f.Field) = true;
    }
    Settle();
}

void TSqlIndexScan::StartFilters(const TSqlScanPlan& plan, const std::vector<TSqlCell>& args) {
    m_filters.clear();
    size_t arg = plan.PassArgs();
    for (int field : plan.Filters) {
        const TSqlCell& cell = args.at(arg++);
        TFilter f;
        f.Field = static_cast<size_t>(field);
        if (SqlValueKindFor(m_table->FieldDefs().at(f.Field).DataType) == TValueKind::Text) {
            if (cell.Type != SQLITE_TEXT) continue;  // SQLite's own comparison decides
            try {
                f.Bytes = Utf8ToTableText(cell.Bytes, m_table->CodePage());
            } catch (const EDBEngineError&) {
                continue;  // not in the code page (U+FFFD matches undefined bytes): SQLite decides
            }
            f.Text = true;
        } else {
            if (cell.Type != SQLITE_INTEGER) continue;
            f.Int = cell.Int;
        }
        m_filters.push_back(std::move(f));
    }
}

void TSqlIndexScan::StartRange(const TSqlScanPlan& plan, const std::vector<TSqlCell>& args) {
    const int field = plan.KeyField();
    const TFieldDef& def = m_table->FieldDefs().at(static_cast<size_t>(field));
    std::optional<TValue> seekKey;
    try {
        size_t arg = 0;
        if (plan.Pass & (P::kEqual | P::kLower)) seekKey = ValueFromCell(args.at(arg++), def, m_table->CodePage());
        if (plan.Pass & P::kUpper) m_upper = ValueFromCell(args.at(arg), def, m_table->CodePage());
    } catch (const EDBEngineError&) {
        m_upper.reset();  // a value the field cannot hold: SQLite's own comparison decides
        return;
    }
    if ((plan.Pass & P::kEqual) && seekKey->IsNull()) {
        m_pos = -1;  // "= NULL" matches nothing
        return;
    }
    if (plan.Pass & P::kEqual) m_equal = seekKey;
    m_keyField = field;
    if (seekKey && !seekKey->IsNull()) {
        const auto pos = m_table->Driver().SeekKey(TRecord{*seekKey});
        if (!pos) {  // the driver cannot seek: read the whole index order
            m_keyField = -1;
            m_equal.reset();
            m_upper.reset();
            return;
        }
        m_pos = *pos;
    }
}

void TSqlIndexScan::Next() {
    if (m_end) return;
    if (m_single) {
        m_end = true;
        return;
    }
    ++m_pos;
    Settle();
}

void TSqlIndexScan::Settle() {
    m_table->UseOrder(m_order);  // another cursor of a self-join may have switched it
    for (int skipped = 0;; ++skipped) {
        m_loaded = false;
        m_end = m_pos < 0 || (m_count >= 0 ? m_pos >= m_count : !m_table->Driver().HasRecord(m_pos));
        if (m_end || (m_keyField < 0 && m_filters.empty())) return;
        Load();
        if (m_keyField >= 0 && (m_end = PastBounds())) return;
        if (m_single || skipped >= kSkipRun || Admitted()) return;
        ++m_pos;
    }
}

void TSqlIndexScan::Load() {
    if (m_loaded) return;
    m_table->UseOrder(m_order);
    m_whole = m_wanted.empty();
    if (m_whole) m_table->Driver().ReadRecord(m_pos, m_record);
    else m_table->Driver().ReadFields(m_pos, m_wanted, m_record);
    m_loaded = true;
}

const TValue& TSqlIndexScan::Value(size_t field) {
    Load();
    if (!m_whole && (field >= m_wanted.size() || !m_wanted[field])) {
        m_table->Driver().ReadRecord(m_pos, m_record);  // a field the plan did not name
        m_whole = true;
    }
    return m_record.at(field);
}

int64_t TSqlIndexScan::Rowid() {
    m_table->UseOrder(m_order);
    return m_table->RowidAt(m_pos);
}

namespace {

double Number(const TValue& v) {
    return v.Kind() == TValueKind::Float ? v.AsFloat()
           : v.Kind() == TValueKind::Decimal ? std::strtod(v.AsBytes().c_str(), nullptr)
                                             : static_cast<double>(v.AsInteger());
}

std::string UpperAscii(const std::string& bytes) {
    std::string out = bytes;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// Negative, zero or positive; a null key sorts first.
int CompareKey(const TValue& a, const TValue& b, bool caseInsensitive) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : a.IsNull() ? -1 : 1;
    if (a.Kind() == TValueKind::Text || a.Kind() == TValueKind::Bytes) {
        const int c = caseInsensitive ? UpperAscii(a.AsBytes()).compare(UpperAscii(b.AsBytes()))
                                      : a.AsBytes().compare(b.AsBytes());
        return c < 0 ? -1 : c > 0;
    }
    const double x = Number(a), y = Number(b);
    return x < y ? -1 : x > y;
}

}  // namespace

bool TSqlIndexScan::PastBounds() const {
    const TValue& key = m_record.at(static_cast<size_t>(m_keyField));
    if (m_equal) return CompareKey(key, *m_equal, m_caseInsensitive) != 0;
    return m_upper && !key.IsNull() && CompareKey(key, *m_upper, false) > 0;
}

// A filter admits a record unless its stored value certainly differs from the filter's: a
// null never equals, and a value of an unexpected kind is left to SQLite.
bool TSqlIndexScan::Admitted() const {
    for (const TFilter& f : m_filters) {
        const TValue& v = m_record[f.Field];
        const TValueKind k = v.Kind();
        if (k == TValueKind::Null) return false;
        if (f.Text && k == TValueKind::Text && v.AsBytes() != f.Bytes) return false;
        if (!f.Text && k == TValueKind::Integer && v.AsInteger() != f.Int) return false;
        if (!f.Text && k == TValueKind::Float && v.AsFloat() != static_cast<double>(f.Int)) return false;
    }
    return true;
}

}  // namespace korvex
