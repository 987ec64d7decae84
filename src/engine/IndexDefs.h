// TIndexDefs: the index definitions of a dataset, filled like TFieldDefs (on open, by
// Update(), or by the caller before CreateTable). Field lists are names separated by ";".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/FieldTypes.h"

namespace korvex {

class TIndexDefs {
public:
    using TReader = std::function<std::vector<TIndexDef>()>;

    TIndexDefs() = default;
    explicit TIndexDefs(TReader reader) : m_reader(std::move(reader)) {}

    void Update();
    void Clear() { m_items.clear(); }
    TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options = {});
    TIndexDef& Add(TIndexDef def);
    void Assign(std::vector<TIndexDef> defs);

    int Count() const { return static_cast<int>(m_items.size()); }
    // Requires: 0 <= i < Count().
    const TIndexDef& Items(int i) const { return m_items.at(static_cast<size_t>(i)); }
    TIndexDef& Items(int i) { return m_items.at(static_cast<size_t>(i)); }
    // By name, letter case ignored; -1 / nullptr when there is none.
    int IndexOf(const std::string& name) const;
    const TIndexDef* Find(const std::string& name) const;
    // The index whose field list is exactly `fields` (names compared without regard to case,
    // spaces around ";" ignored); nullptr when there is none. The primary index wins a tie.
    const TIndexDef* FindForFields(const std::string& fields) const;
    const std::vector<TIndexDef>& List() const { return m_items; }
    std::vector<TIndexDef>::const_iterator begin() const { return m_items.begin(); }
    std::vector<TIndexDef>::const_iterator end() const { return m_items.end(); }

private:
    TReader m_reader;
    std::vector<TIndexDef> m_items;
};

// "a; B ;c" → {"A", "B", "C"}: a field list split at ";", trimmed and upper-cased for
// comparison.
std::vector<std::string> SplitFieldListUpper(const std::string& fields);
// "a; b" → {"a", "b"}: split at ";" and trimmed, letter case kept.
std::vector<std::string> SplitFieldList(const std::string& fields);

}  // namespace korvex
