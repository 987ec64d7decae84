// The serial tools on tables (declared in SerialField.h).
#include "engine/Table.h"
#include "foundation/Errors.h"
#include "structure/DefinitionLines.h"
#include "structure/SerialField.h"
#include "structure/TableStateGuard.h"

namespace korvex {

void SwitchSerialField(TTable& table, [[maybe_unused]] const std::string& path, const std::string& fieldName,
                       bool on) {
    TTableStateGuard restore(table);
    if (!(table.Active() && table.Exclusive())) {
        try {
            table.Close();
            table.SetExclusive(true);
            table.Open();
        } catch (const Exception&) {
            return;
        }
    }
    const TFieldType type = table.FieldByName(fieldName).DataType();
    std::string format = "PARADOX";
    try {
        format = table.CursorProps().TableType;
    } catch (const Exception&) {
        // A table that does not say is taken for what the tool is for.
    }
    if (!SameAsciiNoCase(format, "PARADOX") || (type != TFieldType::ftInteger && type != TFieldType::ftAutoInc))
        throw Exception("Wrong field-change requested!");
    table.SwitchAutoInc(fieldName, on);
    table.Close();  // given back by the guard, its field of the new type
}

bool FindSerialField(TTable& table, std::string& name) {
    TTableStateGuard restore(table);
    table.Open();
    name.clear();
    for (int i = 0; i < table.FieldCount(); ++i) {
        if (table.Fields(i).DataType() == TFieldType::ftAutoInc) {
            name = table.Fields(i).FieldName();
            return true;
        }
    }
    if (table.FieldCount() > 0 && table.Fields(0).DataType() == TFieldType::ftInteger)
        name = table.Fields(0).FieldName();
    return false;
}

}  // namespace korvex
