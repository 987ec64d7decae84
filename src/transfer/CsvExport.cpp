#include "transfer/CsvExport.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/EngineError.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "engine/sql/Query.h"
#include "foundation/FileUtil.h"
#include "foundation/PendingFile.h"
#include "transfer/ExportWriter.h"

namespace korvex {

namespace {

std::unique_ptr<TDataSet> OpenTableSource(const std::string& path) {
    auto table = std::make_unique<TTable>();
    try {
        table->SetDatabaseName(DirName(path));
        table->SetTableName(BaseName(path));
        table->Open();
    } catch (const Exception& e) {
        throw Exception("Cannot open table " + path + "\n\n" + e.what());
    }
    return table;
}

// The query's database is the script's folder; its text is the whole script.
std::unique_ptr<TDataSet> OpenQuerySource(const std::string& path) {
    auto query = std::make_unique<TQuery>();
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw Exception("Cannot read the file");
        std::ostringstream text;
        text << in.rdbuf();
        query->SetDatabaseName(DirName(path));
        query->SetSQL(text.str());
        query->Open();
    } catch (const Exception& e) {
        throw Exception("Cannot open query file " + path + "\n\n" + e.what());
    }
    return query;
}

std::ofstream OpenCsvFile(const std::string& path, const std::string& target) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) throw Exception("Cannot create file " + target);
    return out;
}

// Writes the records; a failure names the record it stopped at (1 = the first).
TExportStats WriteRecords(TDataSet& source, std::ofstream& out, const TExportOptions& options,
                          const std::string& target) {
    TExportStats stats;
    try {
        ExportDataSet(source, out, options, &stats);
        out.close();
        if (!out) throw Exception("Cannot write file " + target);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception("The export to " + target + " stopped at record " +
                        std::to_string(stats.Written + 1) + "; the file was left as it was:\n\n" + e.what());
    }
    return stats;
}

}  // namespace

TExportStats ExportToCsvFile(const TCsvExportRequest& request) {
    if (!request.Password.empty()) Session().AddPassword(request.Password);
    std::unique_ptr<TDataSet> source =
        request.IsSql ? OpenQuerySource(request.Source) : OpenTableSource(request.Source);
    std::error_code ec;
    const bool append = request.Append && std::filesystem::exists(request.CsvFile, ec);
    TExportOptions options;
    if (!request.Format.empty()) {
        options = ApplyExportFormat(*source, request.Format);
    } else {
        options.Separator = ';';
        options.Flags = kExpQuoteAll | (append ? 0 : kExpHeadingNames);
    }
    // Written beside the file and renamed over it at the end: a failed export leaves the
    // previous file as it was.
    TPendingFile pending(request.CsvFile, append);
    std::ofstream out = OpenCsvFile(pending.Path(), request.CsvFile);
    const TExportStats stats = WriteRecords(*source, out, options, request.CsvFile);
    pending.Commit();
    return stats;
}

}  // namespace korvex
