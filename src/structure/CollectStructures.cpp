// The definitions of many table files in one text (declared in TableFromDefinition.h).
#include <algorithm>

#include "engine/Table.h"
#include "foundation/Errors.h"
#include "foundation/FileUtil.h"
#include "foundation/TextUtil.h"
#include "structure/TableFromDefinition.h"
#include "structure/TableStructure.h"

namespace korvex {

namespace {

// Appends the section of one table: header, lines, empty line.
void AppendTableSection(TTable& table, const std::string& path, bool indexesOnly,
                        TStringList& result) {
    table.Close();
    table.SetDatabaseName(DirName(path));
    table.SetTableName(BaseName(path));
    TStringList lines;
    WriteTableStructure(&table, lines);
    if (indexesOnly) {
        std::erase_if(lines, [](const std::string& l) {
            return l.empty() || l.front() == 'F' || l.front() == 'f';
        });
    }
    result.push_back("[" + UpperCaseText(BaseName(path)) + "]");
    result.insert(result.end(), lines.begin(), lines.end());
    result.emplace_back();
}

}  // namespace

TStringList CollectStructures(const std::vector<std::string>& tableFiles, bool indexesOnly,
                              TStringList* failures) {
    TTable table;
    TStringList result, errors;
    for (const auto& path : tableFiles) {
        try {
            AppendTableSection(table, path, indexesOnly, result);
        } catch (const Exception& e) {
            try {
                table.Close();
            } catch (const Exception&) {
                // The table is being given up anyway.
            }
            if (failures) failures->push_back(BaseName(path) + ": " + e.what());
            errors.push_back("Error getting structure of " + BaseName(path) + " :");
            TStringList message = SplitDefinitionLines(e.what());
            if (message.empty()) message.emplace_back();
            errors.insert(errors.end(), message.begin(), message.end());
            errors.emplace_back();
        }
    }
    if (!errors.empty()) {
        result.emplace_back();
        for (const auto& line : errors) result.push_back("#" + line);
    }
    return result;
}

}  // namespace korvex
