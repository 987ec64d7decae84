// Export writers: the records of an open dataset as delimited text (CSV, one line per
// record) or as a bare HTML table, and the field visibility and order an export format sets.
// Values are written byte for byte as the fields' shown texts give them (the table's code
// page; see engine/ShownValue.h). HTML shows a binary blob as a placeholder naming its kind;
// CSV, which the import reads back, writes blob contents that text would not carry as "$B:"
// and their Base64, always quoted. Other CSV values are quoted only as the options say.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "transfer/ExportFormat.h"

namespace korvex {

class TDataSet;

// The CSV quoting rule: the text in double quotes, inner double quotes doubled.
std::string QuoteCsv(std::string_view text);
// "&", "<" and ">" as HTML entities; everything else unchanged.
std::string EscapeHtml(std::string_view text);

// What an export wrote and met.
struct TExportStats {
    int64_t Written = 0;     // records written
    int64_t Unreadable = 0;  // values the driver could not read, written as "(Unreadable)"
};

// Opens the dataset if it is closed, writes the optional heading and one line (or row) per
// record from the first, and returns to the current record. Throws on read or write errors
// (lines written before stay); a progress-hook abort ends it with EAbort. `stats`, when
// given, is counted as the export goes, so it also holds when the export throws.
void ExportDataSet(TDataSet& dataSet, std::ostream& out, const TExportOptions& options,
                   TExportStats* stats = nullptr);

// Reads the format text, hides the "Hidden" fields and shows the "Columns" fields (moving
// them to the front in the listed order), and returns the options and separator. The field
// changes stay on the dataset. Requires: dataSet open.
TExportOptions ApplyExportFormat(TDataSet& dataSet, std::string_view format);

// The names of the visible fields in field order, joined by ";".
std::string GetVisibleFieldList(const TDataSet& dataSet);

// Hides the fields of `hideList`, then shows those of `showList`: ";"-separated names
// (letter case ignored, unknown names skipped) or "*" for every field. With reorder, the
// fields of each list take the positions 0, 1, 2, ... in list order ("*" never reorders).
// Requires: dataSet open.
void SetFieldsVisibility(TDataSet& dataSet, bool reorder, std::string_view showList,
                         std::string_view hideList);

}  // namespace korvex
