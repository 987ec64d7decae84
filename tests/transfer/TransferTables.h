// Small in-memory tables for the transfer tests: definitions as (name, type, size) and rows
// as texts in the engine's text forms ("" = null).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Field.h"
#include "engine/MemTable.h"

namespace korvex::test {

struct TCol {
    const char* Name;
    TFieldType Type;
    int Size = 0;
};

using TRows = std::vector<std::vector<std::string>>;

inline std::unique_ptr<TMemTable> MakeTable(const std::vector<TCol>& cols, const TRows& rows = {},
                                            const std::string& primaryKey = "") {
    auto t = std::make_unique<TMemTable>();
    for (const auto& c : cols) t->FieldDefs().Add(c.Name, c.Type, c.Size);
    if (!primaryKey.empty()) t->IndexDefs().Add("", primaryKey, {TIndexOption::ixPrimary});
    t->CreateTable();
    t->Open();
    for (const auto& row : rows) {
        t->Append();
        for (size_t i = 0; i < row.size(); ++i) t->Fields(static_cast<int>(i)).SetAsString(row[i]);
        t->Post();
    }
    t->First();
    return t;
}

// Every record as its field texts joined by "|", one record per line.
inline std::string Dump(TDataSet& t) {
    std::string out;
    t.First();
    while (!t.Eof()) {
        for (int i = 0; i < t.FieldCount(); ++i) {
            if (i) out += "|";
            out += t.Fields(i).IsBlob() ? "<" + t.Fields(i).AsBytes() + ">" : t.Fields(i).AsString();
        }
        out += "\n";
        t.Next();
    }
    t.First();
    return out;
}

}  // namespace korvex::test
