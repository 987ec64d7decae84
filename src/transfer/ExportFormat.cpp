#include "transfer/ExportFormat.h"


#include "structure/DefinitionLines.h"

namespace korvex {

namespace {

uint16_t QuoteFlags(const std::optional<std::string>& quote) {
    if (!quote) return 0;
    switch (IntOrZero(*quote)) {
        case 1: return kExpQuoteAll | kExpQuoteHeading;
        case 2: return kExpQuoteCharFields;
        default: return 0;
    }
}

uint16_t HeadingFlags(const std::optional<std::string>& heading) {
    if (!heading) return 0;
    if (SameAsciiNoCase(*heading, "Raw")) return kExpHeadingNames;
    return kExpHeadingNames | kExpHeadingLabels;
}

}  // namespace

std::optional<std::string> ExportFormatValue(std::string_view format, std::string_view name) {
    for (const auto& line : SplitDefinitionLines(format)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos || !SameAsciiNoCase(std::string_view(line).substr(0, eq), name))
            continue;
        std::string value = line.substr(eq + 1);
        if (value.empty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

TExportFormat ReadExportFormat(std::string_view format) {
    TExportFormat result;
    auto separator = ExportFormatValue(format, "Separator");
    result.Options.Separator = separator ? separator->front() : ';';
    result.Options.Flags = kExpVisibleOnly | QuoteFlags(ExportFormatValue(format, "Quote")) |
                           HeadingFlags(ExportFormatValue(format, "Heading"));
    result.Columns = ExportFormatValue(format, "Columns");
    result.Hidden = ExportFormatValue(format, "Hidden");
    return result;
}

}  // namespace korvex
