// A field definition in one call, for tests that create tables through the formats. Header
// only.
#pragma once

#include <string>

#include "engine/FieldTypes.h"

namespace korvex::test {

inline TFieldDef FieldDef(const std::string& name, TFieldType type, int size = 0) {
    TFieldDef f;
    f.Name = name;
    f.DataType = type;
    f.Size = size;
    return f;
}

}  // namespace korvex::test
