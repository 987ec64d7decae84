// A small in-memory table for the export and copy tests: Name (string), Qty (integer),
// Price (float), Note (memo), with values that need quoting and escaping.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "engine/MemTable.h"

namespace korvex::test {

inline void DefineSample(TMemTable& t) {
    t.FieldDefs().Add("Name", TFieldType::ftString, 30);
    t.FieldDefs().Add("Qty", TFieldType::ftInteger);
    t.FieldDefs().Add("Price", TFieldType::ftFloat);
    t.FieldDefs().Add("Note", TFieldType::ftMemo, 10);
}

inline void FillSample(TMemTable& t) {
    DefineSample(t);
    t.Open();
    t.AppendRecord({TValue::Text("Apple"), TValue::Integer(3), TValue::Float(1.5),
                    TValue::Text("plain")});
    t.AppendRecord({TValue::Text("Say \"hi\""), TValue::Integer(-1), TValue::Float(0.25),
                    TValue::Text("a;b\r\nc")});
    t.AppendRecord({TValue::Text(""), TValue(), TValue(), TValue::Text("<b> & </b>")});
    t.First();
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string Golden(const std::string& name) {
    return ReadFile(std::string(KORVEX_TEST_DATA_DIR) + "/transfer/" + name);
}

}  // namespace korvex::test
