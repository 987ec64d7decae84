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

std::ofstream OpenCsvFile(const std::string& path, bool append) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!out) throw Exception("Cannot create file " + path);
    return out;
}

}  // namespace

void ExportToCsvFile(const TCsvExportRequest& request) {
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
    std::ofstream out = OpenCsvFile(request.CsvFile, append);
    ExportDataSet(*source, out, options);
    out.close();
    if (!out) throw Exception("Cannot write file " + request.CsvFile);
}

}  // namespace korvex
