// Comparing a definition with a table (declared in StructureCompare.h).
#include "engine/Table.h"
#include "foundation/Errors.h"
#include "structure/StructureCompare.h"
#include "structure/StructureTextReader.h"
#include "structure/TableStructure.h"

namespace korvex {

namespace {
std::string g_errorText;
}  // namespace

const std::string& RestructureErrorText() { return g_errorText; }
void SetRestructureErrorText(std::string text) { g_errorText = std::move(text); }

TStructureComparison CompareTableStructure(std::string_view section, std::string_view text, TTable* table) {
    if (!table) return {cfFailed, "No table to compare!"};
    try {
        table->Open();
    } catch (const Exception& e) {
        return {cfFailed, std::string("Cannot open source table!\r\n") + e.what()};
    }
    TStringList fresh, old;
    if (!ExtractDefinitionSection(section, text, fresh)) return {cfFailed, "Cannot extract destination table definition!"};
    if (!WriteTableStructure(table, old)) return {cfFailed, "Cannot retrieve source table structure!"};
    return {CompareDefinitionLines(fresh, old), {}};
}

uint8_t CompareStructure(std::string_view section, std::string_view text, TTable* table) {
    TStructureComparison result = CompareTableStructure(section, text, table);
    if (result.Flags & cfFailed) SetRestructureErrorText(std::move(result.Error));
    return result.Flags;
}

}  // namespace korvex
