#include "engine/sql/SqlScanPlan.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/sql/SqlUnicode.h"
#include "engine/sql/SqlValues.h"

namespace korvex {

using P = TSqlScanPlan;

size_t TSqlScanPlan::PassArgs() const {
    if (Pass & kRowid) return 1;
    return ((Pass & kEqual) ? 1u : 0u) + ((Pass & kLower) ? 1u : 0u) + ((Pass & kUpper) ? 1u : 0u);
}

// "<one 0/1 per field or *>|<filter fields, comma-separated>|<index name>"
std::string TSqlScanPlan::Encode() const {
    std::string text;
    for (bool c : Columns) text += c ? '1' : '0';
    if (Columns.empty()) text += '*';
    text += '|';
    for (size_t i = 0; i < Filters.size(); ++i) text += (i ? "," : "") + std::to_string(Filters[i]);
    return text + '|' + Index;
}

TSqlScanPlan TSqlScanPlan::Decode(int idxNum, const char* idxStr) {
    TSqlScanPlan plan;
    plan.Pass = idxNum;
    const std::string text = idxStr ? idxStr : "";
    const size_t bar1 = text.find('|');
    const size_t bar2 = bar1 == std::string::npos ? std::string::npos : text.find('|', bar1 + 1);
    if (bar2 == std::string::npos) return plan;
    for (size_t i = 0; i < bar1; ++i)
        if (text[i] != '*') plan.Columns.push_back(text[i] == '1');
    for (size_t at = bar1 + 1; at < bar2;) {
        plan.Filters.push_back(std::atoi(text.c_str() + at));
        const size_t comma = text.find(',', at);
        at = comma == std::string::npos || comma > bar2 ? bar2 : comma + 1;
    }
    plan.Index = text.substr(bar2 + 1);
    return plan;
}

namespace {

bool Ordered(TFieldType type) {
    const TValueKind k = SqlValueKindFor(type);
    return k == TValueKind::Integer || k == TValueKind::Float || k == TValueKind::Decimal ||
           k == TValueKind::Date || k == TValueKind::Time || k == TValueKind::DateTime;
}

bool IsEq(unsigned char op) { return op == SQLITE_INDEX_CONSTRAINT_EQ; }
bool IsLower(unsigned char op) { return op == SQLITE_INDEX_CONSTRAINT_GT || op == SQLITE_INDEX_CONSTRAINT_GE; }
bool IsUpper(unsigned char op) { return op == SQLITE_INDEX_CONSTRAINT_LT || op == SQLITE_INDEX_CONSTRAINT_LE; }

int FieldOf(const TSqlTable& table, const std::string& indexFields) {
    const std::string first = TableTextToUtf8(indexFields.substr(0, indexFields.find(';')), table.CodePage());
    const auto& names = table.ColumnNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (CompareUtf8NoCase(first, names[i]) == 0) return static_cast<int>(i);
    return -1;
}

struct TChoice {
    double Cost = 0;
    double Rows = 0;
    int Pass = 0;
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
    c.Pass = P::kIndex | ((field + 1) << P::kKeyShift);
    if (ix.Options.Contains(TIndexOption::ixCaseInsensitive)) c.Pass |= P::kNoCase;
    if (c.Equal >= 0) {
        c.Pass |= P::kEqual | (unique ? P::kUnique : 0);
        c.Lower = c.Upper = -1;
    }
    if (c.Lower >= 0) c.Pass |= P::kLower;
    if (c.Upper >= 0) c.Pass |= P::kUpper;
    return c;
}

TChoice BestChoice(TSqlTable& table, const sqlite3_index_info* info) {
    // An estimate: a count not at hand is not worth a pass over the table.
    const double n = static_cast<double>(table.Driver().KnownRecordCount().value_or(1'000'000));
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& k = info->aConstraint[i];
        if (k.usable && k.iColumn == -1 && IsEq(k.op)) return TChoice{1, 1, P::kRowid, "", i, -1, -1};
    }
    TChoice best{n + 1, n + 1, 0, "", -1, -1, -1};
    for (const TIndexDef& ix : table.Driver().IndexDefs())
        if (auto c = IndexChoice(table, ix, info, n); c && c->Cost < best.Cost) best = *c;
    return best;
}

// Fields whose stored value the pass can compare with a SQL value exactly as SQLite would:
// plain text (compared in the table's code page) and integers.
bool Filterable(const TFieldDef& def) {
    switch (def.DataType) {
        case TFieldType::ftString: case TFieldType::ftFixedChar:
        case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord:
        case TFieldType::ftAutoInc: case TFieldType::ftLargeint:
            return true;
        default:
            return false;
    }
}

std::vector<bool> ColumnsUsed(const TSqlTable& table, const sqlite3_index_info* info) {
    std::vector<bool> used(table.FieldDefs().size());
    for (size_t i = 0; i < used.size(); ++i)
        used[i] = (info->colUsed >> std::min<size_t>(i, 63)) & 1;
    return used;
}

}  // namespace

void PlanSqlScan(TSqlTable& table, sqlite3_index_info* info) {
    const TChoice c = BestChoice(table, info);
    TSqlScanPlan plan;
    plan.Pass = c.Pass;
    plan.Index = c.Index;
    plan.Columns = ColumnsUsed(table, info);
    int argv = 0;
    for (int k : {c.Equal, c.Lower, c.Upper})
        if (k >= 0) info->aConstraintUsage[k].argvIndex = ++argv;
    const auto& defs = table.FieldDefs();
    for (int i = 0; i < info->nConstraint && plan.Filters.size() < 8; ++i) {
        const auto& k = info->aConstraint[i];
        if (!k.usable || !IsEq(k.op) || k.iColumn < 0 || i == c.Equal ||
            !Filterable(defs[static_cast<size_t>(k.iColumn)]) ||
            sqlite3_stricmp(sqlite3_vtab_collation(info, i), "BINARY") != 0)
            continue;
        info->aConstraintUsage[i].argvIndex = ++argv;
        plan.Filters.push_back(k.iColumn);
    }
    info->idxNum = plan.Pass;
    info->idxStr = sqlite3_mprintf("%s", plan.Encode().c_str());
    info->needToFreeIdxStr = 1;
    info->estimatedCost = c.Cost;
    info->estimatedRows = static_cast<sqlite3_int64>(c.Rows);
}

}  // namespace korvex
