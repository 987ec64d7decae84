// The command-line export: a table, or the result of an SQL script, appended or written to a
// CSV file.
#pragma once

#include <string>

#include "transfer/ExportWriter.h"

namespace korvex {

struct TCsvExportRequest {
    std::string Source;    // the table file, or the SQL script file
    std::string CsvFile;
    bool IsSql = false;
    std::string Password;  // "" = none; handed to the session, never shown
    std::string Format;    // the export format text; "" = every field, quoted, ";"
    bool Append = false;   // honoured when the CSV file exists
};

// Opens the source and writes it. Without a format: separator ";", every value quoted and,
// unless appending, a heading of field names. The file is written beside the CSV file and
// renamed over it when every record is written, so a failed or aborted export leaves the
// CSV file as it was. Throws Exception "Cannot open table NAME\n\n" + the engine's message
// (or "Cannot open query file ...") before the CSV file is touched, and on any error
// creating or writing the file, naming the record the export stopped at. Values that could
// not be read are written marked and counted in the answer.
TExportStats ExportToCsvFile(const TCsvExportRequest& request);

}  // namespace korvex
