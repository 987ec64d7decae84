// Export options and the export format text: "Name=Value" lines with the keys "Separator",
// "Quote", "Heading", "Columns" and "Hidden" that choose how a dataset is written as CSV or
// HTML (the /FMT= text of the command line and the export wizard's result).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// Flags of TExportOptions.
enum : uint16_t {
    kExpQuoteCharFields = 0x0001,  // string and memo values are quoted
    kExpQuoteAll = 0x0002,         // every value is quoted
    kExpQuoteHeading = 0x0004,     // names in the CSV heading are quoted
    kExpHtml = 0x0008,             // an HTML table instead of delimited text
    kExpHeadingNames = 0x0010,     // a heading line of field names
    kExpHeadingLabels = 0x0020,    // a heading line of display labels (wins over names)
    kExpVisibleOnly = 0x0040,      // only visible fields
};

struct TExportOptions {
    uint16_t Flags = 0;
    char Separator = ';';

    bool Has(uint16_t flag) const { return (Flags & flag) != 0; }
    bool HasHeading() const { return Has(kExpHeadingNames | kExpHeadingLabels); }
};

// The value of the first line whose text before its first "=" equals `name` ignoring letter
// case (nothing trimmed); nullopt when there is none or its value is empty.
std::optional<std::string> ExportFormatValue(std::string_view format, std::string_view name);

// What a format text says, before it is applied to a dataset's fields.
struct TExportFormat {
    TExportOptions Options;            // always with kExpVisibleOnly
    std::optional<std::string> Columns;  // ";"-separated names or "*"
    std::optional<std::string> Hidden;
};
TExportFormat ReadExportFormat(std::string_view format);

}  // namespace korvex
