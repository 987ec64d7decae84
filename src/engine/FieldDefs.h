// TFieldDefs: the field definitions of a dataset. Filled when the dataset opens, by Update()
// (which reads a closed table's file briefly), or by the caller before CreateTable. The
// owning dataset hands in the function that Update() uses to read them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/FieldTypes.h"

namespace korvex {

class TFieldDefs {
public:
    using TReader = std::function<std::vector<TFieldDef>()>;

    TFieldDefs() = default;
    explicit TFieldDefs(TReader reader) : m_reader(std::move(reader)) {}

    // Reads the definitions afresh from the owner; throws EDBEngineError when it cannot.
    void Update();
    void Clear() { m_items.clear(); }
    // Adds a field; its FieldNo is its new 1-based position. Returns the stored definition.
    TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
    TFieldDef& Add(TFieldDef def);
    void Assign(std::vector<TFieldDef> defs);

    int Count() const { return static_cast<int>(m_items.size()); }
    // Requires: 0 <= i < Count().
    const TFieldDef& Items(int i) const { return m_items.at(static_cast<size_t>(i)); }
    TFieldDef& Items(int i) { return m_items.at(static_cast<size_t>(i)); }
    // The position of the named field (letter case ignored), -1 when there is none.
    int IndexOf(const std::string& name) const;
    // The named field, nullptr when there is none.
    const TFieldDef* Find(const std::string& name) const;
    const std::vector<TFieldDef>& List() const { return m_items; }
    std::vector<TFieldDef>::const_iterator begin() const { return m_items.begin(); }
    std::vector<TFieldDef>::const_iterator end() const { return m_items.end(); }

private:
    TReader m_reader;
    std::vector<TFieldDef> m_items;
};

}  // namespace korvex
