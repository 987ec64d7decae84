#include "engine/MemTable.h"

#include "engine/EngineError.h"
#include "engine/MemTableDriver.h"

namespace korvex {

TMemTable::TMemTable() = default;

TMemTable::~TMemTable() { CloseQuietly(); }

void TMemTable::CreateTable() {
    if (Active()) throw EDBEngineError(kErrTableOpen, "Cannot create the table while it is open");
    m_data = TMemTableDriver::NewData(FieldDefs().List(), IndexDefs().List());
}

void TMemTable::EmptyTable() {
    if (Active()) {
        Resync([this] { Driver()->EmptyTable(); });
        return;
    }
    if (m_data) m_data->Rows.clear();
}

void TMemTable::SetReadOnly(bool readOnly) {
    if (Active()) throw EDBEngineError(kErrTableOpen, "Cannot change read-only while open");
    m_readOnly = readOnly;
}

void TMemTable::SetIndexName(const std::string& name) {
    if (Active()) Resync([&] { Driver()->SetOrder(name); });
    m_indexName = name;
}

std::unique_ptr<TTableDriver> TMemTable::OpenDriver() {
    if (!m_data) CreateTable();
    TOpenOptions options;
    options.ReadOnly = m_readOnly;
    auto driver = std::make_unique<TMemTableDriver>(m_data, options);
    driver->SetOrder(m_indexName);
    return driver;
}

std::vector<TFieldDef> TMemTable::ReadFieldDefsClosed() {
    return m_data ? m_data->Fields : FieldDefs().List();
}

std::vector<TIndexDef> TMemTable::ReadIndexDefsClosed() {
    return m_data ? m_data->Indexes : IndexDefs().List();
}

}  // namespace korvex
