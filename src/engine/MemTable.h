// TMemTable: a dataset over a table of its own in memory, for dialogs and tests. Define
// FieldDefs (and IndexDefs), then Open (or CreateTable to start again empty) and append or
// edit records. The records stay while the dataset is closed and go with the object.
#pragma once

#include <memory>
#include <string>

#include "engine/DataSet.h"

namespace korvex {

struct TMemTableData;

class TMemTable : public TDataSet {
public:
    TMemTable();
    ~TMemTable() override;

    // A fresh empty table from the current definitions. Requires: closed.
    void CreateTable();
    void EmptyTable();

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);  // Requires: closed
    // "" = insertion order (or the primary index when there is one).
    const std::string& IndexName() const { return m_indexName; }
    void SetIndexName(const std::string& name);

protected:
    std::unique_ptr<TTableDriver> OpenDriver() override;
    std::vector<TFieldDef> ReadFieldDefsClosed() override;
    std::vector<TIndexDef> ReadIndexDefsClosed() override;

private:
    std::shared_ptr<TMemTableData> m_data;
    bool m_readOnly = false;
    std::string m_indexName;
};

}  // namespace korvex
