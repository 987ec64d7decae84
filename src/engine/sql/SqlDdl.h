// Performs the data-definition statements of SqlDdlParser.h through the engine: tables are
// created and deleted by their format (TTableFormat), indexes added and deleted by the driver
// on an exclusive open. A table the connection has open is let go of first.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/FieldTypes.h"
#include "engine/TableFormat.h"

namespace korvex {

class TSqlConnection;

// ALTER TABLE is carried out by the restructure engine, which sits above the engine in the
// transfer core; the program installs it at start-up (InstallSqlAlterTable). Names are in the
// table's code page. The handler throws EDBEngineError when the table cannot be changed.
struct TSqlAlterRequest {
    std::string Path;
    const TTableFormat* Format = nullptr;
    std::vector<TFieldDef> Add;
    std::vector<std::string> Drop;
};
using TSqlAlterHandler = std::function<void(const TSqlAlterRequest&)>;
// An empty handler takes it away again: ALTER TABLE is then refused.
void SetSqlAlterHandler(TSqlAlterHandler handler);

// Throws EDBEngineError with the statement for syntax errors, unknown tables, and engine
// failures; nothing is left half done by the statement itself.
void PerformDdl(const std::string& sql, TSqlConnection& connection);

}  // namespace korvex
