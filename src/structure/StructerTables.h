// TStructerTables: the structure editor's three in-memory tables and the conversions between
// them and a structure definition: "Structure" (one row per field), "Indexes" (one row per
// secondary index) and "Types" (the field kinds the Type column offers). A definition loads
// into the rows and the rows write back as definition lines; only the leading run of rows
// with Key set forms the primary key. No widgets here; the dialog shows the tables in grids.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FieldTypes.h"
#include "engine/MemTable.h"
#include "structure/DefinitionLines.h"

namespace korvex {

class TTable;

// Column widths of the rows, in characters.
inline constexpr int kStructNameSize = 32;
inline constexpr int kTypeNameSize = 12;
inline constexpr int kIndexNameSize = 16;
// Room for the field list of any index a table can hold (16 fields of 25 characters and
// their separators); a shorter column would cut fields off an index loaded from a table.
inline constexpr int kIndexFieldsSize = 420;

// What a text typed into the Type column names.
struct TTypeChoice {
    TFieldType Type = TFieldType::ftUnknown;
    std::string Name;
};

class TStructerTables {
public:
    TStructerTables();
    ~TStructerTables();
    TStructerTables(const TStructerTables&) = delete;
    TStructerTables& operator=(const TStructerTables&) = delete;

    TMemTable& Structure() { return m_structure; }
    TMemTable& Indexes() { return m_indexes; }
    TMemTable& Types() { return m_types; }

    // Fills both tables from field and index definitions (the index definitions of a table
    // include its primary key, which sets Key on its fields).
    void LoadDefinitions(const std::vector<TFieldDef>& fields, const std::vector<TIndexDef>& indexes);
    // The table's definitions (read while it is closed, or from the open table, which is then
    // closed). Index definitions that cannot be read leave the index list empty.
    void LoadFromTable(TTable& table);
    // Fills both tables from the first section of a definition text (the whole text when it
    // has no section header). A field line that cannot be read raises ETextError naming it.
    void LoadDefinitionText(std::string_view text);
    // One index line ("IxNN=name;fields;letters"): a primary index sets Key on its fields, any
    // other becomes a row of "Indexes".
    void LoadIndexLine(std::string_view line);
    // The definition lines of the rows (field lines, the primary key, then the secondary
    // indexes; rows of "Indexes" with neither name nor fields are dropped first), CR LF ended.
    std::string GetDefinitionText();

    // The type a text of the Type column names: one character is a type letter (any case),
    // a longer text the start of a type name (any case); nullopt when none matches. An empty
    // text is Unknown with an empty name.
    std::optional<TTypeChoice> ResolveTypeName(std::string_view text);
    // Whether the kind is entered with a size (String, BCD, Bytes, blobs, ...).
    static bool TypeHasSize(TFieldType type);

    // Swaps every value of the current "Structure" row with its neighbour's (step -1 up,
    // 1 down) and stays on the moved row; false when there is no neighbour that way.
    bool MoveRow(int step);
    // The field names of the rows, in row order.
    std::vector<std::string> FieldNames();
    // Appends field names to an index's field list, once each (ignoring case), cleaned of
    // empty parts; the result of CleanFieldList.
    static std::string AddFieldsToList(std::string_view list, const std::vector<std::string>& names);
    // ";;" collapsed to ";", no ";" at either end.
    static std::string CleanFieldList(std::string_view list);

    // Set after a row of either table is posted; cleared by loading.
    bool Modified() const { return m_modified; }
    void SetModified(bool on) { m_modified = on; }
    // A text typed into the Type column that names no type (the dialog warns).
    std::function<void(const std::string& text)> OnUnknownType;

private:
    void DefineTables();
    void FillTypes();
    void OnStructureChange(TField* field);
    void RemoveEmptyIndexRows();
    void FirstRows();

    TMemTable m_structure;
    TMemTable m_indexes;
    TMemTable m_types;
    bool m_modified = false;
    bool m_loading = false;
    bool m_inTypeChange = false;
};

}  // namespace korvex
