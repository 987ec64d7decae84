#include "transfer/ExportWriter.h"

#include <ostream>
#include <vector>

#include "engine/DataSet.h"
#include "engine/DataSetGuards.h"
#include "engine/ValueOps.h"
#include "foundation/Base64.h"
#include "foundation/Errors.h"
#include "transfer/RecordWalk.h"

namespace korvex {

namespace {

struct TColumn {
    TField* Field;
    bool Quote;
};

bool IsCharacterField(TFieldType type) {
    switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftWideString:
        case TFieldType::ftMemo:
        case TFieldType::ftFmtMemo:
        case TFieldType::ftOraClob:
            return true;
        default:
            return false;
    }
}

std::vector<TColumn> BuildColumns(const TDataSet& dataSet, const TExportOptions& options) {
    std::vector<TColumn> columns;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField& field = dataSet.Fields(i);
        if (options.Has(kExpVisibleOnly) && !field.Visible()) continue;
        const bool quote = options.Has(kExpQuoteAll) ||
                           (options.Has(kExpQuoteCharFields) && IsCharacterField(field.DataType()));
        columns.push_back({&field, quote});
    }
    return columns;
}

std::string HeadingText(const TField& field, const TExportOptions& options) {
    return options.Has(kExpHeadingLabels) ? field.DisplayLabel() : field.FieldName();
}

void CheckWritten(const std::ostream& out) {
    if (!out) throw Exception("Cannot write the exported data");
}

void WriteCsvHeading(std::ostream& out, const std::vector<TColumn>& columns,
                     const TExportOptions& options) {
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
        std::string name = HeadingText(*columns[i].Field, options);
        line += options.Has(kExpQuoteHeading) ? QuoteCsv(name) : name;
        line += i + 1 < columns.size() ? std::string(1, options.Separator) : "\r\n";
    }
    out << line;
    CheckWritten(out);
}

// A blob whose content itself begins with "$B:" is written in that form (Base64), since the
// CSV import decodes such a cell into a blob: it then reads back as it was.
std::string CsvValue(const TField& field) {
    std::string value = field.AsString();
    if (field.IsBlob() && value.size() >= 3 && SameTextNoCase(std::string_view(value).substr(0, 3), "$B:"))
        return "$B:" + EncodeBase64(value, true);
    return value;
}

void WriteCsvRecord(std::ostream& out, const std::vector<TColumn>& columns, char separator) {
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
        std::string value = CsvValue(*columns[i].Field);
        line += columns[i].Quote ? QuoteCsv(value) : value;
        line += i + 1 < columns.size() ? std::string(1, separator) : "\r\n";
    }
    out << line;
    CheckWritten(out);
}

void WriteHtmlRow(std::ostream& out, const std::vector<TColumn>& columns, const char* cell,
                  const TExportOptions* heading) {
    std::string row = "<TR>";
    for (const auto& column : columns) {
        row += cell;
        row += EscapeHtml(heading ? HeadingText(*column.Field, *heading) : column.Field->AsString());
    }
    out << row << "\r\n";
    CheckWritten(out);
}

}  // namespace

std::string QuoteCsv(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

void ExportDataSet(TDataSet& dataSet, std::ostream& out, const TExportOptions& options,
                   int64_t* written) {
    if (!dataSet.Active()) dataSet.Open();
    const std::vector<TColumn> columns = BuildColumns(dataSet, options);
    int64_t ownCount = 0;
    int64_t& count = written ? *written : ownCount;
    count = 0;
    if (options.Has(kExpHtml)) {
        out << "<TABLE>\r\n";
        if (options.HasHeading()) WriteHtmlRow(out, columns, "<TH>", &options);
        ForEachRecord(dataSet, [&](TDataSet&) {
            WriteHtmlRow(out, columns, "<TD>", nullptr);
            ++count;
        }, -1, true);
        out << "</TABLE>\r\n";
        CheckWritten(out);
        return;
    }
    if (options.HasHeading()) WriteCsvHeading(out, columns, options);
    ForEachRecord(dataSet, [&](TDataSet&) {
        WriteCsvRecord(out, columns, options.Separator);
        ++count;
    }, -1, true);
}

}  // namespace korvex
