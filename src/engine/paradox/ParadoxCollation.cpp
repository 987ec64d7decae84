#include "engine/paradox/ParadoxCollation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/paradox/ParadoxSortOrders.h"
#include "foundation/TextUtil.h"

namespace korvex {

namespace {

// Byte-order sort orders: "ascii" (the DOS code pages) and "DBWINUS0", listed as "'ascii'
// ANSI": the same order on the Windows code page.
const std::vector<TPxCollation>& All() {
    static const std::vector<TPxCollation> all = [] {
        std::vector<TPxCollation> v;
        v.emplace_back("ascii", 0, nullptr);
        v.emplace_back("DBWINUS0", 76, nullptr);
        for (size_t i = 0; i < px_sort_orders::kSortOrderCount; ++i) {
            const auto& d = px_sort_orders::kSortOrders[i];
            v.emplace_back(d.name, d.code, &d);
        }
        return v;
    }();
    return all;
}

// Walks a value as its sequence of weights: each byte gives its own, a pair of bytes that sorts
// as one letter (Spanish "ch") one weight, and a byte that expands (German sharp s as "ss")
// its own weight and then that of the byte it adds.
class TWeights {
public:
    TWeights(const px_sort_orders::TSortOrderData& order, const uint8_t* p, size_t n) : m_order(order), m_p(p), m_end(p + n) {}
    // False at the end. `opens`: this weight is the first of an expansion.
    bool Next(uint32_t& weight, bool& opens) {
        opens = false;
        if (m_pending) {
            weight = m_order.weights[m_pending] & kLevels;
            m_pending = 0;
            return true;
        }
        if (m_p == m_end) return false;
        weight = m_order.weights[*m_p];
        if ((weight & px_sort_orders::kBeginsPair) && m_p + 1 < m_end) {
            for (int i = 0; i < m_order.pairCount; ++i) {
                const auto& pair = m_order.pairs[i];
                if (pair.first == m_p[0] && pair.second == m_p[1]) {
                    m_p += 2;
                    weight = pair.weight;
                    return true;
                }
            }
        }
        ++m_p;
        m_pending = static_cast<uint8_t>(weight >> 24);
        opens = m_pending != 0;
        weight &= kLevels;
        return true;
    }

private:
    static constexpr uint32_t kLevels = 0x7FFFFF;  // primary, secondary, tertiary
    const px_sort_orders::TSortOrderData& m_order;
    const uint8_t* m_p;
    const uint8_t* m_end;
    uint8_t m_pending = 0;
};

int Sign(int v) { return (v > 0) - (v < 0); }
int Level(uint32_t weight, int level) { return static_cast<int>((weight >> (8 * level)) & 0xFF); }

}  // namespace

const TPxCollation* TPxCollation::Find(const std::string& name, int code) {
    // Codes are not unique among language drivers (76 is also a Hebrew one): without a name
    // only code 0 is taken for "ascii".
    if (name.empty()) return code == 0 ? &Ascii() : nullptr;
    for (const auto& c : All())
        if (c.m_name.size() == name.size() && SamePrefixNoCase(c.m_name, name, name.size())) return &c;
    return nullptr;
}

const TPxCollation& TPxCollation::Ascii() { return All().front(); }

const uint8_t* TPxCollation::DriverUpperCase() const { return m_data ? m_data->upper : nullptr; }

int TPxCollation::Compare(const uint8_t* a, const uint8_t* b, size_t size) const {
    if (m_data) {
        const size_t aLen = static_cast<size_t>(std::find(a, a + size, 0) - a);
        const size_t bLen = static_cast<size_t>(std::find(b, b + size, 0) - b);
        // Equal leading bytes give equal weights: without pairs, which may span the first
        // difference, the comparison starts there.
        size_t same = 0;
        if (m_data->pairCount == 0) {
            const size_t common = std::min(aLen, bLen);
            same = static_cast<size_t>(std::mismatch(a, a + common, b).first - a);
        }
        if (const int byWeights = CompareWeights(a + same, aLen - same, b + same, bLen - same)) return byWeights;
    }
    // Equal weights are not the same key: the bytes decide, as they do for byte-order sorts.
    return Sign(std::memcmp(a, b, size));
}

// Primary weights decide first, over the whole value, and then the shorter value comes first.
// Between values of equal primary weights, the first difference in secondary weights (accents
// and case), then in tertiary ones, then an expansion against the plain letters it stands for
// (the expansion after them).
int TPxCollation::CompareWeights(const uint8_t* a, size_t aLen, const uint8_t* b, size_t bLen) const {
    TWeights wa(*m_data, a, aLen), wb(*m_data, b, bLen);
    int secondary = 0, tertiary = 0, expansion = 0;
    for (;;) {
        uint32_t x = 0, y = 0;
        bool xOpens = false, yOpens = false;
        const bool hasX = wa.Next(x, xOpens);
        const bool hasY = wb.Next(y, yOpens);
        if (!hasX || !hasY) {
            if (hasX != hasY) return hasX ? 1 : -1;
            break;
        }
        if (Level(x, 0) != Level(y, 0)) return Sign(Level(x, 0) - Level(y, 0));
        if (Level(x, 1) != Level(y, 1)) {
            if (!secondary) secondary = Sign(Level(x, 1) - Level(y, 1));
        } else if (Level(x, 2) != Level(y, 2)) {
            if (!tertiary) tertiary = Sign(Level(x, 2) - Level(y, 2));
        } else if (xOpens != yOpens && !expansion) {
            expansion = xOpens ? 1 : -1;
        }
    }
    if (secondary) return secondary;
    if (tertiary) return tertiary;
    return expansion;
}

}  // namespace korvex
