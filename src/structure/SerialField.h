// The serial (autoincrement) facts of a Paradox table file, patched in place: the last value
// given to the AutoInc field (32-bit little-endian at offset 73) and the field-type codes of
// the field-description array (two bytes per field, type and size, from 0x58 for level 3
// tables and 0x78 for higher levels). See docs/formats/paradox-serial.md.
#pragma once

#include <cstdint>
#include <string>

namespace korvex {

class TTable;

// The table's last serial value, or -1 when the file cannot be read.
int32_t ReadLastSerial(const std::string& path);

// Writes the last serial value. Throws Exception "Cannot write to file %s".
void WriteLastSerial(const std::string& path, int32_t value);

// Switches the field at 0-based `fieldIndex` between long integer (type 4) and AutoInc
// (type 0x16): on makes it AutoInc. The field must have size 4 and one of those two types,
// else Exception "Wrong field-change requested!" and the file is left unchanged. Throws
// "Cannot write to file %s" when the file cannot be opened or written.
void PatchSerialFieldType(const std::string& path, int fieldIndex, int tableLevel, bool on);

// Switches the named field of the Paradox table at `path` on (AutoInc) or off (long
// integer). The table is opened exclusively to find the field and its level, closed for the
// patch, and given back its exclusive flag and open state. Returns without change when it
// cannot be opened exclusively; raises the engine's error for an unknown field and
// "Wrong field-change requested!" for a field or table that cannot switch (other formats
// included: only the Paradox header has these bytes).
void SwitchSerialField(TTable& table, const std::string& path, const std::string& fieldName,
                       bool on);

// The first AutoInc field's name and true; otherwise the first field's name when it is an
// Integer field (else "") and false. Opens the table for the call.
bool FindSerialField(TTable& table, std::string& name);

}  // namespace korvex
