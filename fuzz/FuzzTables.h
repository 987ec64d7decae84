// The in-memory table the text-parser fuzz targets load into: one field of each common kind,
// keyed on ID, with three records.
#pragma once

#include <memory>

#include "engine/Field.h"
#include "engine/MemTable.h"

namespace korvex::fuzz {

inline std::unique_ptr<TMemTable> MakeFuzzTable() {
    auto t = std::make_unique<TMemTable>();
    t->FieldDefs().Add("ID", TFieldType::ftInteger);
    t->FieldDefs().Add("NAME", TFieldType::ftString, 20);
    t->FieldDefs().Add("PRICE", TFieldType::ftFloat);
    t->FieldDefs().Add("CASH", TFieldType::ftCurrency);
    t->FieldDefs().Add("DAY", TFieldType::ftDate);
    t->FieldDefs().Add("AT", TFieldType::ftTime);
    t->FieldDefs().Add("STAMP", TFieldType::ftDateTime);
    t->FieldDefs().Add("OK", TFieldType::ftBoolean);
    t->FieldDefs().Add("NOTE", TFieldType::ftMemo);
    t->FieldDefs().Add("RAW", TFieldType::ftBlob);
    t->IndexDefs().Add("", "ID", {TIndexOption::ixPrimary});
    t->CreateTable();
    t->Open();
    for (int i = 1; i <= 3; ++i) {
        t->Append();
        t->Fields(0).SetAsString(std::to_string(i));
        t->Fields(1).SetAsString("name " + std::to_string(i));
        t->Fields(8).SetAsString("memo " + std::to_string(i));
        t->Post();
    }
    t->First();
    return t;
}

}  // namespace korvex::fuzz
