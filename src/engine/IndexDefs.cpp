#include "engine/IndexDefs.h"

#include "engine/EngineError.h"
#include "engine/ValueOps.h"

namespace korvex {

std::vector<std::string> SplitFieldList(const std::string& fields) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= fields.size()) {
        size_t end = fields.find(';', start);
        if (end == std::string::npos) end = fields.size();
        std::string name = fields.substr(start, end - start);
        const size_t first = name.find_first_not_of(" \t");
        const size_t last = name.find_last_not_of(" \t");
        if (first != std::string::npos) out.push_back(name.substr(first, last - first + 1));
        start = end + 1;
    }
    return out;
}

std::vector<std::string> SplitFieldListUpper(const std::string& fields) {
    std::vector<std::string> out = SplitFieldList(fields);
    for (std::string& name : out) name = UpperAscii(name);
    return out;
}

void TIndexDefs::Update() {
    if (!m_reader) throw EDBEngineError(kErrInvalidRequest, "Index definitions cannot be read");
    m_items = m_reader();
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields,
                           TIndexOptions options) {
    TIndexDef def;
    def.Name = name;
    def.Fields = fields;
    def.Options = options;
    return Add(std::move(def));
}

TIndexDef& TIndexDefs::Add(TIndexDef def) {
    m_items.push_back(std::move(def));
    return m_items.back();
}

void TIndexDefs::Assign(std::vector<TIndexDef> defs) { m_items = std::move(defs); }

int TIndexDefs::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (SameTextNoCase(m_items[i].Name, name)) return static_cast<int>(i);
    return -1;
}

const TIndexDef* TIndexDefs::Find(const std::string& name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_items[static_cast<size_t>(i)];
}

const TIndexDef* TIndexDefs::FindForFields(const std::string& fields) const {
    const std::vector<std::string> wanted = SplitFieldListUpper(fields);
    const TIndexDef* found = nullptr;
    for (const TIndexDef& def : m_items) {
        if (def.Options.Contains(TIndexOption::ixExpression)) continue;
        if (SplitFieldListUpper(def.Fields) != wanted) continue;
        if (def.Options.Contains(TIndexOption::ixPrimary)) return &def;
        if (!found) found = &def;
    }
    return found;
}

}  // namespace korvex
