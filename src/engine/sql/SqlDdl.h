// Performs the data-definition statements of SqlDdlParser.h through the engine: tables are
// created and deleted by their format (TTableFormat), indexes added and deleted by the driver
// on an exclusive open. A table the connection has open is let go of first.
#pragma once

#include <string>

namespace korvex {

class TSqlConnection;

// Throws EDBEngineError with the statement for syntax errors, unknown tables, and engine
// failures; nothing is left half done by the statement itself.
void PerformDdl(const std::string& sql, TSqlConnection& connection);

}  // namespace korvex
