// The serial tools on tables (declared in SerialField.h).
#include "engine/Table.h"
#include "foundation/Errors.h"
#include "structure/DefinitionLines.h"
#include "structure/SerialField.h"
#include "structure/TableStateGuard.h"

namespace korvex {

void SwitchSerialField(TTable& table, const std::string& path, const std::string& fieldName,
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
    const int index = table.FieldByName(fieldName).FieldNo() - 1;
    int level = 4;
    std::string type;
    try {
        const TCursorProps props = table.CursorProps();
        level = props.TableLevel;
        type = props.TableType;
    } catch (const Exception&) {
        type = "PARADOX";
    }
    table.Close();
    if (!SameAsciiNoCase(type, "PARADOX")) throw Exception("Wrong field-change requested!");
    PatchSerialFieldType(path, index, level, on);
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
