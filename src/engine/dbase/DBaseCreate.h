// Creating dBASE tables: the field definitions of the engine turned into dBASE field
// descriptors at the lowest level that holds them, written as a new .dbf (and .dbt when
// there are memo fields, and .mdx when there are indexes). Refuses to overwrite an existing table.
#pragma once

#include <string>
#include <vector>

#include "engine/FieldTypes.h"
#include "engine/TableDriver.h"
#include "engine/dbase/DBaseHeader.h"

namespace korvex {

// The header a new table gets; throws EDBEngineError naming the field that cannot be stored.
TDBaseHeader DBaseHeaderForFields(const std::vector<TFieldDef>& fields, const TCreateTableOptions& options);

void CreateDBaseTable(const std::string& path, const std::vector<TFieldDef>& fields,
                      const std::vector<TIndexDef>& indexes, const TCreateTableOptions& options);

}  // namespace korvex
