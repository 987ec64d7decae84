// The SQLite virtual-table module that shows engine tables to SQL. Its client data is the
// connection's TSqlCatalog; each virtual table shares the catalog's TSqlTable for its file.
// Scans use the table's indexes for equality and range constraints on an index's leading
// field; INSERT, UPDATE and DELETE go through the driver, so indexes and blobs stay right.
#pragma once

struct sqlite3_module;

namespace korvex {

const sqlite3_module& EngineTableModule();

}  // namespace korvex
