#include "engine/dbase/DBaseOrder.h"

#include <algorithm>
#include <numeric>

namespace korvex {

namespace {

int Compare(const TExprValue& a, const TExprValue& b) {
    switch (a.Kind) {
        case TExprValue::TKind::Char: return a.Text.compare(b.Text) < 0 ? -1 : a.Text == b.Text ? 0 : 1;
        case TExprValue::TKind::Number: return a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
        case TExprValue::TKind::Date: return a.Days < b.Days ? -1 : a.Days > b.Days ? 1 : 0;
        case TExprValue::TKind::Logical: return static_cast<int>(a.Logical) - static_cast<int>(b.Logical);
    }
    return 0;
}

}  // namespace

TDBaseOrder::TDBaseOrder(std::string name, const TDBaseExpr& key, const TDBaseExpr* filter, bool unique,
                         bool descending, const TScan& scan)
    : m_name(std::move(name)), m_descending(descending) {
    std::vector<TExprValue> keys;
    std::vector<uint32_t> physical;
    scan([&](uint32_t phys, const TRecord& values) {
        TExprContext ctx;
        ctx.Values = &values;
        ctx.RecNo = static_cast<int64_t>(phys) + 1;
        if (filter && !filter->Evaluate(ctx).Logical) return;
        keys.push_back(key.Evaluate(ctx));
        physical.push_back(phys);
    });
    std::vector<size_t> idx(keys.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return Before(keys[a], keys[b]); });
    for (size_t i : idx) {
        // A unique tag holds the first record of each key only.
        if (unique && !m_keys.empty() && Compare(m_keys.back(), keys[i]) == 0) continue;
        m_keys.push_back(keys[i]);
        m_physical.push_back(physical[i]);
    }
}

bool TDBaseOrder::Before(const TExprValue& a, const TExprValue& b) const {
    const int c = Compare(a, b);
    return m_descending ? c > 0 : c < 0;
}

std::optional<int64_t> TDBaseOrder::PositionOf(uint32_t physical) const {
    const auto it = std::find(m_physical.begin(), m_physical.end(), physical);
    if (it == m_physical.end()) return std::nullopt;
    return static_cast<int64_t>(it - m_physical.begin());
}

int64_t TDBaseOrder::Seek(const TExprValue& key) const {
    const auto it = std::partition_point(m_keys.begin(), m_keys.end(), [&](const TExprValue& k) {
        if (k.Kind != key.Kind) return false;
        if (k.Kind == TExprValue::TKind::Char) {
            const int c = k.Text.compare(0, key.Text.size(), key.Text);
            return m_descending ? c > 0 : c < 0;
        }
        return Before(k, key);
    });
    return static_cast<int64_t>(it - m_keys.begin());
}

}  // namespace korvex
