#include "engine/sql/SqlCatalog.h"

#include "engine/sql/SqlUnicode.h"

namespace korvex {

std::shared_ptr<TSqlTable> TSqlCatalog::Attach(const std::string& name) {
    const auto location = m_resolver.Find(name);
    if (!location) return nullptr;
    auto& table = m_byPath[location->Path];
    if (!table) {
        TOpenOptions options = m_resolver.OpenOptions;
        options.ReadOnly = options.ReadOnly || !m_writeMode;
        table = std::make_shared<TSqlTable>(location->Path, *location->Format, options);
    }
    m_byName[name] = table;
    return table;
}

std::shared_ptr<TSqlTable> TSqlCatalog::Attached(const std::string& name) const {
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

std::vector<std::string> TSqlCatalog::NamesOf(const std::string& path) const {
    std::vector<std::string> names;
    for (const auto& [name, table] : m_byName)
        if (table->Path() == path) names.push_back(name);
    return names;
}

void TSqlCatalog::Forget(const std::string& path) {
    for (auto it = m_byName.begin(); it != m_byName.end();)
        it = it->second->Path() == path ? m_byName.erase(it) : std::next(it);
    m_byPath.erase(path);
}

void TSqlCatalog::SetWriteMode() {
    m_writeMode = true;
    if (m_resolver.OpenOptions.ReadOnly) return;
    for (auto& [path, table] : m_byPath) table->MakeWritable();
}

TFieldType TSqlCatalog::ColumnType(const std::string& column) const {
    for (const auto& [path, table] : m_byPath) {
        const auto& names = table->ColumnNames();
        for (size_t i = 0; i < names.size(); ++i)
            if (CompareUtf8NoCase(names[i], column) == 0) return table->FieldDefs()[i].DataType;
    }
    return TFieldType::ftUnknown;
}

std::optional<EDBEngineError> TSqlCatalog::TakeError() {
    std::optional<EDBEngineError> e;
    e.swap(m_lastError);
    return e;
}

}  // namespace korvex
