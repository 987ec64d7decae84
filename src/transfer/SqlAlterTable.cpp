#include "transfer/SqlAlterTable.h"

#include <algorithm>

#include "engine/EngineError.h"
#include "foundation/Errors.h"
#include "engine/Table.h"
#include "foundation/FileUtil.h"
#include "foundation/TextUtil.h"
#include "structure/StructureCompare.h"
#include "structure/StructureTextWriter.h"
#include "structure/TableStructure.h"
#include "transfer/Restructure.h"

namespace korvex {

namespace {

constexpr const char* kSection = "ALTER";

bool SameName(const std::string& a, const std::string& b) { return CompareTextNoCase(a, b) == 0; }

std::vector<TFieldDef>::iterator FindField(std::vector<TFieldDef>& fields, const std::string& name) {
    return std::find_if(fields.begin(), fields.end(), [&](const TFieldDef& f) { return SameName(f.Name, name); });
}

// The index that uses the field, or nullptr.
const TIndexDef* IndexUsing(const std::vector<TIndexDef>& indexes, const std::string& field) {
    for (const auto& ix : indexes) {
        for (const auto& part : SplitText(ix.Fields, ";"))
            if (SameName(part, field)) return &ix;
    }
    return nullptr;
}

void DropFields(std::vector<TFieldDef>& fields, const std::vector<TIndexDef>& indexes,
                const TSqlAlterRequest& request) {
    for (const auto& name : request.Drop) {
        const auto it = FindField(fields, name);
        if (it == fields.end()) throw EDBEngineError(kErrInvalidRequest, "Field not found: " + name);
        if (const TIndexDef* ix = IndexUsing(indexes, name)) {
            const std::string index = ix->Name.empty() ? "the primary index" : "index " + ix->Name;
            throw EDBEngineError(kErrInvalidRequest, "Field " + name + " is used by " + index + "; drop the index first");
        }
        fields.erase(it);
    }
    if (fields.empty() && request.Add.empty())
        throw EDBEngineError(kErrInvalidRequest, "A table keeps at least one field");
}

void AddFields(std::vector<TFieldDef>& fields, const TSqlAlterRequest& request) {
    for (TFieldDef def : request.Add) {
        if (FindField(fields, def.Name) != fields.end())
            throw EDBEngineError(kErrInvalidRequest, "Field already exists: " + def.Name);
        def.FieldNo = static_cast<int>(fields.size()) + 1;
        fields.push_back(std::move(def));
    }
}

}  // namespace

void AlterTableFields(const TSqlAlterRequest& request) {
    TTable table;
    table.SetDatabaseName(DirName(request.Path));
    table.SetTableName(BaseName(request.Path));
    table.FieldDefs().Update();
    table.IndexDefs().Update();
    std::vector<TFieldDef> fields = table.FieldDefs().List();
    const std::vector<TIndexDef> indexes = table.IndexDefs().List();
    DropFields(fields, indexes, request);
    AddFields(fields, request);

    TStringList lines{std::string("[") + kSection + "]"};
    WriteFieldDefLines(fields, lines);
    WriteIndexLines(indexes, lines);
    WriteIntegrityLines(table, &lines);
    // The statement names the fields it drops: that is the confirmation.
    const auto confirm = [](TTable&, const TStringList&) { return true; };
    TRestructureOutcome outcome;
    try {
        outcome = RestructureTableOutcome(kSection, JoinDefinitionLines(lines), request.Path, confirm, table);
    } catch (const EDBEngineError&) {
        throw;
    } catch (const Exception& e) {
        throw EDBEngineError(kErrWriteFailed, e.what());  // names where the records are
    }
    switch (outcome.Result) {
        case rsRestructured:
        case rsNoChange: return;
        case rsNotExclusive:
            throw EDBEngineError(kErrTableLocked, "Table " + request.Path + " is in use and cannot be changed");
        case rsBadInput: throw EDBEngineError(kErrFileNotFound, "Table " + request.Path + " cannot be read");
        default:
            throw EDBEngineError(kErrWriteFailed, "Table " + request.Path + " was not changed: " + outcome.Text);
    }
}

void InstallSqlAlterTable() { SetSqlAlterHandler(AlterTableFields); }

}  // namespace korvex
