// ALTER TABLE ... ADD / DROP of the engine's SQL, carried out by RestructureTable so that the
// records are kept (and never lost on a failure): the table's own structure text with the new
// fields at the end and the dropped ones left out. The engine reaches it through the handler
// that InstallSqlAlterTable sets (engine/sql/SqlDdl.h).
#pragma once

#include "engine/sql/SqlDdl.h"

namespace korvex {

// Throws EDBEngineError: unknown or duplicate field, a dropped field some index uses, the last
// field dropped, or the restructure failing (its message says where the records are).
void AlterTableFields(const TSqlAlterRequest& request);

// Makes ALTER TABLE of every SQL connection use AlterTableFields. Call once at start-up.
void InstallSqlAlterTable();

}  // namespace korvex
