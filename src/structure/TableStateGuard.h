// TTableStateGuard: remembers a table's exclusive flag and open state and gives both back at
// the end of the scope, on every path (work that reopens a table exclusively uses it).
#pragma once

#include "engine/Table.h"

namespace korvex {

class TTableStateGuard {
public:
    explicit TTableStateGuard(TTable& table)
        : m_table(table), m_wasOpen(table.Active()), m_wasExclusive(table.Exclusive()) {}
    ~TTableStateGuard() {
        try {
            if (m_table.Exclusive() != m_wasExclusive) {
                m_table.Close();
                m_table.SetExclusive(m_wasExclusive);
            }
            if (m_wasOpen && !m_table.Active()) m_table.Open();
            if (!m_wasOpen && m_table.Active()) m_table.Close();
        } catch (...) {
            // Reopening is a courtesy; the caller then finds the table closed.
        }
    }
    TTableStateGuard(const TTableStateGuard&) = delete;
    TTableStateGuard& operator=(const TTableStateGuard&) = delete;

private:
    TTable& m_table;
    bool m_wasOpen;
    bool m_wasExclusive;
};

}  // namespace korvex
