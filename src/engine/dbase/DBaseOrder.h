// TDBaseOrder: the records of a table in the order of one index tag, built in memory by
// evaluating the tag's key (and FOR condition) on every live record. Maps positions in that
// order to physical record numbers and seeks keys. Owns its key list.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/dbase/DBaseExpr.h"

namespace korvex {

class TDBaseOrder {
public:
    // Calls `visit` for each live record (its 0-based physical number and values).
    using TScan = std::function<void(const std::function<void(uint32_t, const TRecord&)>& visit)>;

    TDBaseOrder(std::string name, const TDBaseExpr& key, const TDBaseExpr* filter, bool unique, bool descending,
                const TScan& scan);

    const std::string& Name() const { return m_name; }
    int64_t Count() const { return static_cast<int64_t>(m_physical.size()); }
    uint32_t PhysicalAt(int64_t pos) const { return m_physical[static_cast<size_t>(pos)]; }
    std::optional<int64_t> PositionOf(uint32_t physical) const;
    // The first position whose key is at or after `key` in this order; text matches as far
    // as the given text goes.
    int64_t Seek(const TExprValue& key) const;

private:
    bool Before(const TExprValue& a, const TExprValue& b) const;

    std::string m_name;
    bool m_descending;
    std::vector<TExprValue> m_keys;
    std::vector<uint32_t> m_physical;
};

}  // namespace korvex
