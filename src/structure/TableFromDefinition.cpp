#include "structure/TableFromDefinition.h"

#include <filesystem>

#include "engine/Table.h"
#include "foundation/Errors.h"
#include "foundation/FileUtil.h"
#include "structure/IndexFiles.h"
#include "structure/IndexReplacement.h"
#include "structure/StructureTextReader.h"
#include "structure/TableStructure.h"

namespace korvex {

namespace {

std::string FullPath(const std::string& fileName) {
    std::error_code ec;
    auto full = std::filesystem::absolute(fileName, ec);
    return ec ? fileName : full.lexically_normal().string();
}

void PointAt(TTable& table, const std::string& fullPath) {
    table.Close();
    table.SetDatabaseName(DirName(fullPath));
    table.SetTableName(BaseName(fullPath));
}

std::vector<TIndexDef> IndexLines(const TStringList& lines) {
    std::vector<TIndexDef> defs;
    for (const auto& line : lines) {
        std::string_view trimmed = TrimBlanks(line);
        if (trimmed.empty() || (trimmed.front() != 'I' && trimmed.front() != 'i')) continue;
        const size_t eq = trimmed.find('=');
        if (eq != std::string_view::npos) defs.push_back(ParseIndexLine(trimmed.substr(eq + 1)));
    }
    return defs;
}

}  // namespace

bool CreateTableFromDefinition(const std::string& fileName, std::string_view section,
                               std::string_view text, TStringList* display, TTable* table) {
    CheckFieldLines(section, text);
    std::unique_ptr<TTable> own;
    if (!table) {
        own = std::make_unique<TTable>();
        table = own.get();
    }
    PointAt(*table, FullPath(fileName));
    TStringList ownDisplay;
    if (!ParseStructureDefinition(section, text, *table, display ? display : &ownDisplay, true))
        return false;
    {
        // The create replaces a table of that name; the table object keeps its own options.
        struct TGiveBack {
            TCreateTableOptions& options;
            const TCreateTableOptions asked;
            ~TGiveBack() { options = asked; }
        } giveBack{table->CreateOptions(), table->CreateOptions()};
        giveBack.options.Replace = true;
        table->CreateTable();
    }
    if (!display) {
        table->Open();
        ApplyFieldDisplayInfo(*table, ownDisplay);
    }
    return true;
}

bool RebuildIndexes(std::string_view section, std::string_view text, const std::string& tableFile,
                    TTable& table) {
    TStringList lines;
    if (!ExtractDefinitionSection(section, text, lines)) return false;
    (void)tableFile;
    table.Close();
    table.Open();
    ReplaceIndexes(table, IndexLines(lines));
    return true;
}

bool ReindexTable(const std::string& fullName, std::string_view text, bool probe) {
    TTable table;
    PointAt(table, fullName);
    table.SetTableType("PARADOX");
    table.SetExclusive(true);
    if (probe) {
        try {
            table.Open();
            table.Close();
        } catch (const Exception&) {
            return false;
        }
    }
    std::string path = fullName;
    SetTableFileExtension(path, "PARADOX", table.TableName());
    return RebuildIndexes(BaseName(fullName), text, path, table);
}

}  // namespace korvex
