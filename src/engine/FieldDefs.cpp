#include "engine/FieldDefs.h"

#include "engine/EngineError.h"
#include "engine/ValueOps.h"

namespace korvex {

void TFieldDefs::Update() {
    if (!m_reader) throw EDBEngineError(kErrInvalidRequest, "Field definitions cannot be read");
    m_items = m_reader();
}

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    return Add(std::move(def));
}

TFieldDef& TFieldDefs::Add(TFieldDef def) {
    def.FieldNo = Count() + 1;
    m_items.push_back(std::move(def));
    return m_items.back();
}

void TFieldDefs::Assign(std::vector<TFieldDef> defs) { m_items = std::move(defs); }

int TFieldDefs::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (SameTextNoCase(m_items[i].Name, name)) return static_cast<int>(i);
    return -1;
}

const TFieldDef* TFieldDefs::Find(const std::string& name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_items[static_cast<size_t>(i)];
}

}  // namespace korvex
