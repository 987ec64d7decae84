#include "transfer/ExportWriter.h"

#include <ostream>
#include <vector>

#include "engine/DataSet.h"
#include "engine/DataSetGuards.h"
#include "engine/ShownValue.h"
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

// The shown text of a value (binary blobs as placeholders naming their kind); values the
// driver could not read are marked and counted.
std::string CellText(const TField& field, int64_t& unreadable) {
    if (field.Value().IsUnreadable()) ++unreadable;
    return ShownValueText(field.Def(), field.Value());
}

// A blob whose shown text would not give its content back through the CSV import: a binary
// blob (shown as a placeholder) or a text memo that itself begins with "$B:" (which the
// import decodes).
bool KeepsBytesEncoded(const TField& field, std::string_view shown) {
    if (!field.IsBlob() || field.Value().IsUnreadable() || shown.empty()) return false;
    return BlobPlaceholder(field.Def()) || (shown.size() >= 3 && SameTextNoCase(shown.substr(0, 3), "$B:"));
}

// CSV is the file the import reads back, so blob contents keep their bytes there: such a
// blob goes out as "$B:" and the Base64 of its content, always quoted.
std::string CsvCell(const TColumn& column, int64_t& unreadable) {
    const TField& field = *column.Field;
    const std::string shown = CellText(field, unreadable);
    if (KeepsBytesEncoded(field, shown)) return QuoteCsv("$B:" + EncodeBase64(field.AsBytes(), true));
    return column.Quote ? QuoteCsv(shown) : shown;
}

void WriteCsvRecord(std::ostream& out, const std::vector<TColumn>& columns, char separator, int64_t& unreadable) {
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
        line += CsvCell(columns[i], unreadable);
        line += i + 1 < columns.size() ? std::string(1, separator) : "\r\n";
    }
    out << line;
    CheckWritten(out);
}

void WriteHtmlRow(std::ostream& out, const std::vector<TColumn>& columns, const char* cell,
                  const TExportOptions* heading, int64_t& unreadable) {
    std::string row = "<TR>";
    for (const auto& column : columns) {
        row += cell;
        row += EscapeHtml(heading ? HeadingText(*column.Field, *heading) : CellText(*column.Field, unreadable));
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

void ExportDataSet(TDataSet& dataSet, std::ostream& out, const TExportOptions& options, TExportStats* stats) {
    if (!dataSet.Active()) dataSet.Open();
    const std::vector<TColumn> columns = BuildColumns(dataSet, options);
    TExportStats ownStats;
    TExportStats& counts = stats ? *stats : ownStats;
    counts = {};
    if (options.Has(kExpHtml)) {
        out << "<TABLE>\r\n";
        if (options.HasHeading()) WriteHtmlRow(out, columns, "<TH>", &options, counts.Unreadable);
        ForEachRecord(dataSet, [&](TDataSet&) {
            WriteHtmlRow(out, columns, "<TD>", nullptr, counts.Unreadable);
            ++counts.Written;
        }, -1, true);
        out << "</TABLE>\r\n";
        CheckWritten(out);
        return;
    }
    if (options.HasHeading()) WriteCsvHeading(out, columns, options);
    ForEachRecord(dataSet, [&](TDataSet&) {
        WriteCsvRecord(out, columns, options.Separator, counts.Unreadable);
        ++counts.Written;
    }, -1, true);
}

}  // namespace korvex
