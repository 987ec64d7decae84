#include "engine/sql/SqlIndexScan.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>

#include "engine/EngineError.h"
#include "engine/sql/SqlUnicode.h"

namespace korvex {

namespace {

// Plan bits: which pass, and which constraint values come in argv.
constexpr int kPlanIndex = 1;   // ordered by the index named in idxStr
constexpr int kPlanEqual = 2;   // argv[0] = the key
constexpr int kPlanLower = 4;   // argv[0] = the lower bound
constexpr int kPlanUpper = 8;   // next argv = the upper bound
constexpr int kPlanRowid = 16;  // argv[0] = the rowid
constexpr int kPlanUnique = 32; // the equal key names at most one record
constexpr int kPlanKeyShift = 8;  // field number + 1 above these bits

bool Ordered(TFieldType type) {
    const TValueKind k = SqlValueKindFor(type);
    return k == TValueKind::Integer || k == TValueKind::Float || k == TValueKind::Decimal ||
           k == TValueKind::Date || k == TValueKind::Time || k == TValueKind::DateTime;
}

bool IsEq(unsigned char op) { return op == SQLITE_INDEX_CONSTRAINT_EQ; }
bool IsLower(unsigned char op) { return op == SQLITE_INDEX_CONSTRAINT_GT || op == SQLITE_INDEX_CONSTRAINT_GE; }
bool IsUpper(unsigned char op) { return op == SQLITE_INDEX_CONSTRAINT_LT || op == SQLITE_INDEX_CONSTRAINT_LE; }

int FieldOf(const TSqlTable& table, const std::string& indexFields) {
    const std::string first = indexFields.substr(0, indexFields.find(';'));
    const auto& defs = table.FieldDefs();
    for (size_t i = 0; i < defs.size(); ++i)
        if (CompareUtf8NoCase(TableTextToUtf8(first, table.CodePage()), table.ColumnNames()[i]) == 0)
            return static_cast<int>(i);
    return -1;
}

struct TChoice {
    double Cost = 0;
    double Rows = 0;
    int Plan = 0;
    std::string Index;
    int Equal = -1, Lower = -1, Upper = -1;  // constraint numbers
};

// The best pass over one index, or nullopt when no usable constraint is on its leading field.
std::optional<TChoice> IndexChoice(TSqlTable& table, const TIndexDef& ix, const sqlite3_index_info* info,
                                   double n) {
    if (ix.Options.Contains(TIndexOption::ixExpression) || ix.Options.Contains(TIndexOption::ixNonMaintained) ||
        !ix.Filter.empty())
        return std::nullopt;
    const int field = FieldOf(table, ix.Fields);
    if (field < 0) return std::nullopt;
    const bool ranges = Ordered(table.FieldDefs()[static_cast<size_t>(field)].DataType) &&
                        !ix.Options.Contains(TIndexOption::ixDescending);
    TChoice c;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& k = info->aConstraint[i];
        if (!k.usable || k.iColumn != field) continue;
        if (IsEq(k.op) && c.Equal < 0) c.Equal = i;
        if (ranges && IsLower(k.op) && c.Lower < 0) c.Lower = i;
        if (ranges && IsUpper(k.op) && c.Upper < 0) c.Upper = i;
    }
    if (c.Equal < 0 && c.Lower < 0 && c.Upper < 0) return std::nullopt;
    const bool unique = (ix.Options.Contains(TIndexOption::ixUnique) || ix.Options.Contains(TIndexOption::ixPrimary)) &&
                        ix.Fields.find(';') == std::string::npos;
    const double seek = std::log2(n + 2);
    c.Rows = c.Equal >= 0 ? (unique ? 1 : n / 10 + 1) : (c.Lower >= 0 && c.Upper >= 0 ? n / 8 : n / 4) + 1;
    c.Cost = seek + c.Rows;
    c.Index = ix.Name;
    c.Plan = kPlanIndex | ((field + 1) << kPlanKeyShift);
    if (c.Equal >= 0) {
        c.Plan |= kPlanEqual | (unique ? kPlanUnique : 0);
        c.Lower = c.Upper = -1;
    }
    if (c.Lower >= 0) c.Plan |= kPlanLower;
    if (c.Upper >= 0) c.Plan |= kPlanUpper;
    return c;
}

void Apply(const TChoice& c, sqlite3_index_info* info) {
    info->idxNum = c.Plan;
    info->estimatedCost = c.Cost;
    info->estimatedRows = static_cast<sqlite3_int64>(c.Rows);
    int argv = 0;
    for (int k : {c.Equal, c.Lower, c.Upper})
        if (k >= 0) info->aConstraintUsage[k].argvIndex = ++argv;
    if (c.Plan & kPlanIndex) {
        info->idxStr = sqlite3_mprintf("%s", c.Index.c_str());
        info->needToFreeIdxStr = 1;
    }
}

}  // namespace

void PlanIndexScan(TSqlTable& table, sqlite3_index_info* info) {
    const double n = static_cast<double>(table.Driver().RecordCount());
    TChoice best{n + 1, n + 1, 0, "", -1, -1, -1};
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& k = info->aConstraint[i];
        if (k.usable && k.iColumn == -1 && IsEq(k.op)) {
            Apply(TChoice{1, 1, kPlanRowid, "", i, -1, -1}, info);
            return;
        }
    }
    for (const TIndexDef& ix : table.Driver().IndexDefs())
        if (auto c = IndexChoice(table, ix, info, n); c && c->Cost < best.Cost) best = *c;
    Apply(best, info);
}

void TSqlIndexScan::Start(int plan, const std::string& index, const std::vector<TSqlCell>& args) {
    m_single = false;
    m_keyField = -1;
    m_equal.reset();
    m_upper.reset();
    m_order = plan & kPlanIndex ? index : "";
    m_table->UseOrder(m_order);
    m_count = m_table->Driver().RecordCount();
    m_pos = 0;
    if (plan & kPlanRowid) {
        m_single = true;
        const std::string* bookmark = args.at(0).Type == SQLITE_INTEGER ? m_table->BookmarkOf(args[0].Int) : nullptr;
        const auto pos = bookmark ? m_table->Driver().PositionOf(*bookmark) : std::nullopt;
        m_pos = pos.value_or(m_count);
    } else if (plan & (kPlanEqual | kPlanLower | kPlanUpper)) {
        StartRange(plan, args);
        // A unique key: the record found is the only one, so the pass need not read past it.
        m_single = (plan & kPlanUnique) && m_equal;
    }
    Settle();
}

void TSqlIndexScan::StartRange(int plan, const std::vector<TSqlCell>& args) {
    const int field = (plan >> kPlanKeyShift) - 1;
    const TFieldDef& def = m_table->FieldDefs().at(static_cast<size_t>(field));
    std::optional<TValue> seekKey;
    try {
        size_t arg = 0;
        if (plan & (kPlanEqual | kPlanLower)) seekKey = ValueFromCell(args.at(arg++), def, m_table->CodePage());
        if (plan & kPlanUpper) m_upper = ValueFromCell(args.at(arg), def, m_table->CodePage());
    } catch (const EDBEngineError&) {
        m_upper.reset();  // a value the field cannot hold: SQLite's own comparison decides
        return;
    }
    if ((plan & kPlanEqual) && seekKey->IsNull()) {
        m_pos = m_count;  // "= NULL" matches nothing
        return;
    }
    if (plan & kPlanEqual) m_equal = seekKey;
    for (const TIndexDef& ix : m_table->Driver().IndexDefs())
        if (ix.Name == m_order) m_caseInsensitive = ix.Options.Contains(TIndexOption::ixCaseInsensitive);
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
    m_loaded = false;
    m_end = m_pos < 0 || m_pos >= m_count;
    if (m_end || m_keyField < 0) return;
    Load();
    m_end = PastBounds();
}

void TSqlIndexScan::Load() {
    if (m_loaded) return;
    m_table->UseOrder(m_order);  // another cursor of a self-join may have switched it
    m_table->Driver().ReadRecord(m_pos, m_record);
    m_loaded = true;
}

const TRecord& TSqlIndexScan::Record() {
    Load();
    return m_record;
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

std::string Folded(const std::string& bytes, bool caseInsensitive) {
    if (!caseInsensitive) return bytes;
    std::string out = bytes;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// Negative, zero or positive; a null key sorts first.
int CompareKey(const TValue& a, const TValue& b, bool caseInsensitive) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : a.IsNull() ? -1 : 1;
    if (a.Kind() == TValueKind::Text || a.Kind() == TValueKind::Bytes) {
        const int c = Folded(a.AsBytes(), caseInsensitive).compare(Folded(b.AsBytes(), caseInsensitive));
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

}  // namespace korvex
