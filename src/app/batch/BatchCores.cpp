// Wires the batch command line to the program's cores.
#include "app/batch/BatchCommandLine.h"

#include <fstream>
#include <iterator>

#include "engine/ShownValue.h"
#include "engine/Table.h"
#include "engine/TableFormat.h"
#include "foundation/Errors.h"
#include "foundation/FileUtil.h"
#include "foundation/TextUtil.h"
#include "structure/StructureTextReader.h"
#include "structure/StructureTextWriter.h"
#include "structure/TableFromDefinition.h"
#include "structure/StructureCompare.h"
#include "transfer/CsvExport.h"
#include "transfer/CsvImport.h"
#include "transfer/Restructure.h"

namespace korvex {

namespace {

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("Cannot read the file " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Without a section name: the only section of the text, the whole text when it has no
// header, else the section named after the new table's file.
std::string SectionFor(const std::string& text, const std::string& table, std::string section) {
    if (!section.empty()) return section;
    TStringList names;
    const int count = ListDefinitionSections(text, &names);
    if (count == 0) return {};
    return count == 1 ? names.front() : BaseName(table);
}

void CreateTableCommand(const std::string& structureFile, const std::string& table,
                        const std::string& section) {
    const std::string text = ReadTextFile(structureFile);
    bool created = false;
    try {
        created = CreateTableFromDefinition(table, SectionFor(text, table, section), text, nullptr,
                                            nullptr);
    } catch (const Exception& e) {
        throw Exception(std::string("Cannot create new table:\n\n") + e.what());
    }
    if (!created) throw Exception("Wrong definition!");
}

// A table of the default session over a file path.
void PointAt(TTable& table, const std::string& path) {
    table.SetDatabaseName(DirName(path));
    table.SetTableName(BaseName(path));
}

void PackCommand(const std::string& path) {
    TTable table;
    PointAt(table, path);
    table.SetExclusive(true);
    table.Open();
    table.Pack();
    table.Close();
}

// Without force, a structure that drops fields is refused before anything changes.
void RestructureCommand(const std::string& tablePath, const std::string& structureFile,
                        bool force) {
    const std::string text = ReadTextFile(structureFile);
    TTable table;
    table.SetDatabaseName(DirName(tablePath));
    table.SetTableName(BaseName(tablePath));
    std::string lost;
    auto confirm = [&](TTable&, const TStringList& fields) {
        for (const auto& f : fields) lost += (lost.empty() ? "" : ", ") + f;
        return force;
    };
    const TRestructureOutcome outcome = RestructureTableOutcome(SectionFor(text, tablePath, {}), text, tablePath, confirm, table);
    switch (outcome.Result) {
        case rsRestructured:
        case rsNoChange:
            return;
        case rsBadInput:
            throw Exception("Params to call RestructureTable were wrong!\r\n\r\n" + outcome.Text);
        case rsDeclined:
            throw Exception("Error occured during restructure:\r\n\r\nThe contents of these fields "
                            "would be lost: " + lost + " (use /Force to go on)");
        default:
            throw Exception("Error occured during restructure:\r\n\r\n" + outcome.Text);
    }
}

// Skipped columns and dropped records make the run fail after the rest was posted, each
// named with its line. The counts are reported however the load ends: a failure to write the
// table (a full disk) ends it early, and the close that writes the last changes may fail too.
void LoadCommand(const std::string& path, const std::string& csvFile) {
    TTable table;
    PointAt(table, path);
    table.Open();
    TCsvImportStats stats;
    ImportCsvFile(table, csvFile, {}, &stats);
    std::string failure = stats.Failure;
    try {
        table.Close();
    } catch (const Exception& e) {
        failure += (failure.empty() ? "" : "; ") + std::string(e.what());
    }
    if (stats.Dropped == 0 && stats.UnknownColumns.empty() && failure.empty()) return;
    std::string message = std::to_string(stats.Posted) + " record(s) of " + csvFile + " were posted";
    if (!stats.UnknownColumns.empty())
        message += "; these columns name no field of the table and were not imported: " +
                   JoinStrings(stats.UnknownColumns, ", ");
    if (stats.Dropped > 0)
        message += "; " + std::to_string(stats.Dropped) + " record(s) could not be imported:\n  " +
                   JoinStrings(stats.Problems, "\n  ") +
                   (stats.Problems.size() < static_cast<size_t>(stats.Dropped) ? "\n  ..." : "");
    if (!failure.empty()) message += "\nThe load stopped: " + failure;
    throw Exception(message);
}

// The format's integrity check; a table whose format has none cannot be checked.
std::vector<std::string> CheckCommand(const std::string& path) {
    const TTableFormat* format = FindTableFormat(Extension(path));
    if (!format) throw Exception("Not a table: " + path);
    if (!format->Check) throw Exception("The integrity check of " + format->TableType +
                                        " tables is not available in this build");
    return format->Check(path, TOpenOptions{});
}

void ExportCommand(const TBatchExport& e) {
    const TExportStats stats = ExportToCsvFile({e.Source, e.CsvFile, e.IsSql, e.Password, e.Format, e.Append});
    if (stats.Unreadable > 0)
        throw Exception(std::to_string(stats.Unreadable) + " value(s) of " + e.Source +
                        " could not be read; they are written as \"" + kUnreadableText + "\" in " + e.CsvFile);
}

TBatchCommands ProgramBatchCommands() {
    TBatchCommands c;
    c.CollectStructures = [](const std::vector<std::string>& tables, bool indexesOnly) {
        TStringList failures;
        const TStringList lines = CollectStructures(tables, indexesOnly, &failures);
        return TBatchListing{JoinDefinitionLines(lines), failures};
    };
    c.ExportToCsv = ExportCommand;
    c.CreateTable = CreateTableCommand;
    c.RestructureTable = RestructureCommand;
    c.PackTable = PackCommand;
    c.LoadCsv = LoadCommand;
    c.CheckTable = CheckCommand;
    return c;
}

}  // namespace

int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return ProcessCommandLine(args, ProgramBatchCommands(), out, err);
}

}  // namespace korvex
