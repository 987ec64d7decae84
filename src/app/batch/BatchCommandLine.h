// The batch command line: option arguments make Korvex a batch tool that writes index and
// structure listings, CSV exports and table maintenance without a window. The commands run
// in turn; the first failure ends the run and nothing already written is undone. Message-box
// texts go to the error stream, the usage text of /? to the output stream.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace korvex {

// One export of /EXport or /SQL.
struct TBatchExport {
    std::string Source;    // the table, or the SQL script file for /SQL (absolute)
    std::string CsvFile;   // absolute
    bool IsSql = false;
    std::string Password;  // "" = none; never shown in any message
    std::string Format;    // the export format text, "" = none
    bool Append = false;
};

// A structure or index listing, and the tables it could not read ("name: error" each).
struct TBatchListing {
    std::string Text;
    std::vector<std::string> Failures;
};

// The cores a batch run calls. Each throws korvex::Exception (or a subclass) on failure.
struct TBatchCommands {
    // The structure (or, with indexesOnly, index) listing of the given table files. A table
    // that cannot be read is a comment in the text and a failure: the run then ends with
    // exit status 1 after the listing is written.
    std::function<TBatchListing(const std::vector<std::string>& tables, bool indexesOnly)>
        CollectStructures;
    std::function<void(const TBatchExport&)> ExportToCsv;
    std::function<void(const std::string& table, const std::string& csvFile)> LoadCsv;
    std::function<void(const std::string& structureFile, const std::string& table,
                       const std::string& section)>
        CreateTable;
    std::function<void(const std::string& table)> PackTable;
    std::function<void(const std::string& table, const std::string& structureFile, bool force)>
        RestructureTable;
    // Returns the problems found; empty when the table is sound.
    std::function<std::vector<std::string>(const std::string& table)> CheckTable;
};

// True when the arguments ask for a batch run: an argument before the first "--" that begins
// with "-", or with "/" and names no existing file or folder.
bool IsBatchCommandLine(const std::vector<std::string>& args);

// The usage text, lines joined by LF.
std::string BatchUsageText();

// Runs every command of the argument list; returns the exit status: 0 when every command
// succeeded (or the usage, /? --help -h, or the version, --version, was asked), 1 when one
// failed.
int ProcessCommandLine(const std::vector<std::string>& args, const TBatchCommands& commands,
                       std::ostream& out, std::ostream& err);

// The batch run with the program's own cores.
int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korvex
