// The serial (autoincrement) facts of a Paradox table: the last value given to the AutoInc
// field and the switch of a field between long integer and AutoInc. The engine keeps them in
// the table's header and changes them only while it holds the table exclusively
// (TTableDriver::LastAutoInc); these are the tools' calls on them. See
// docs/formats/paradox-serial.md.
#pragma once

#include <cstdint>
#include <string>

namespace korvex {

class TTable;

// The table's last serial value, or -1 when the table cannot be read (or is open
// exclusively elsewhere, or keeps no serial value).
int32_t ReadLastSerial(const std::string& path);
// The same of an open table (or one opened for the moment), with its session's passwords.
int32_t ReadLastSerial(TTable& table);

// Writes the last serial value while holding the table exclusively. Throws Exception
// "Cannot write to file %s" (and why) when the table cannot be opened exclusively or written.
void WriteLastSerial(const std::string& path, int32_t value);

// Switches the named field of the Paradox table at `path` (the table's own file) on (AutoInc)
// or off (long integer), while holding the table exclusively. Returns without change when it
// cannot be opened exclusively; raises the engine's error for an unknown field and "Wrong
// field-change requested!" for a field or table that cannot switch (other formats included:
// only the Paradox header has these bytes). The table gets back its exclusive flag and open
// state.
void SwitchSerialField(TTable& table, const std::string& path, const std::string& fieldName,
                       bool on);

// The first AutoInc field's name and true; otherwise the first field's name when it is an
// Integer field (else "") and false. Opens the table for the call.
bool FindSerialField(TTable& table, std::string& name);

}  // namespace korvex
