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

uint8_t CompareStructure(std::string_view section, std::string_view text, TTable* table) {
    if (!table) {
        SetRestructureErrorText("No table to compare!");
        return cfFailed;
    }
    try {
        table->Open();
    } catch (const Exception& e) {
        SetRestructureErrorText(std::string("Cannot open source table!\r\n") + e.what());
        return cfFailed;
    }
    TStringList fresh, old;
    if (!ExtractDefinitionSection(section, text, fresh)) {
        SetRestructureErrorText("Cannot extract destination table definition!");
        return cfFailed;
    }
    if (!WriteTableStructure(table, old)) {
        SetRestructureErrorText("Cannot retrieve source table structure!");
        return cfFailed;
    }
    return CompareDefinitionLines(fresh, old);
}

}  // namespace korvex
