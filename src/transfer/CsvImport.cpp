#include "transfer/CsvImport.h"

#include <charconv>

#include "engine/DataSet.h"
#include "engine/DataSetGuards.h"
#include "engine/DateText.h"
#include "engine/DateUtil.h"
#include "engine/Field.h"
#include "engine/FieldText.h"
#include "engine/ValueOps.h"
#include "preload/PlfBase64.h"
#include "foundation/FileUtil.h"
#include "foundation/TextScan.h"
#include "foundation/TextUtil.h"
#include "transfer/ChangeScriptText.h"

namespace korvex {

namespace {

// One column of the file: the dataset field it fills (-1 = skipped) and how cells read.
struct TCsvColumn {
    int Field = -1;
    TCsvCellKind Kind = TCsvCellKind::Text;
};

TCsvCellKind KindOf(TFieldType t) {
    switch (t) {
        case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord:
        case TFieldType::ftAutoInc:
            return TCsvCellKind::Integer;
        case TFieldType::ftFloat: case TFieldType::ftCurrency: return TCsvCellKind::Floating;
        case TFieldType::ftDate: return TCsvCellKind::Date;
        case TFieldType::ftTime: return TCsvCellKind::Time;
        default: return TCsvCellKind::Text;
    }
}

void AddColumns(TDataSet& ds, const std::vector<std::string>& names, std::vector<TCsvColumn>& cols) {
    for (size_t i = cols.size(); i < names.size(); ++i) {
        TCsvColumn col;
        if (const TField* f = ds.FindField(names[i])) {
            col.Field = f->Index();
            col.Kind = KindOf(f->DataType());
        }
        cols.push_back(col);
    }
}

bool IsBase64Cell(const std::string& cell) {
    return cell.size() > 3 && SameTextNoCase(cell.substr(0, 3), "$B:");
}

TCsvCell Encode(const TDataSet& ds, const TCsvColumn& col, const std::string& cell) {
    TCsvCell out;
    out.Field = col.Field;
    if (cell.empty()) return out;
    if (IsBase64Cell(cell)) {
        out.Kind = TCsvCellKind::Text;
        out.Text = PlfDecodeBase64(std::string_view(cell).substr(3));
        return out;
    }
    out.Kind = col.Kind;
    const TFieldDef& def = ds.Fields(col.Field).Def();
    switch (col.Kind) {
        case TCsvCellKind::Integer: {
            const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), out.Integer);
            if (ec != std::errc() || end != cell.data() + cell.size()) out.Kind = TCsvCellKind::Unreadable;
            break;
        }
        case TCsvCellKind::Floating:
            try {
                out.Floating = ValueFromText(def, cell).AsFloat();
            } catch (const Exception&) {
                out.Kind = TCsvCellKind::Unreadable;
            }
            break;
        case TCsvCellKind::Date:
            if (const auto d = ParseDate(cell, FormatSettings().ShortDateFormat))
                out.DateTime = static_cast<int64_t>(*d) * kMsecsPerDay;
            else out.Kind = TCsvCellKind::Unreadable;
            break;
        case TCsvCellKind::Time:
            if (const auto t = ParseTime(cell)) out.DateTime = *t;
            else out.Kind = TCsvCellKind::Unreadable;
            break;
        default:
            out.Text = cell;
    }
    return out;
}

std::vector<TCsvRecord> EncodeLines(TDataSet& ds, std::string_view text) {
    std::vector<TCsvColumn> cols;
    std::vector<TCsvRecord> records;
    bool header = true;
    TTextCursor cursor(text);
    while (!cursor.AtEnd()) {
        const std::string line = ReadLine(cursor);
        if (line.empty()) continue;
        const std::vector<std::string> cells = SplitCsvLine(line);
        const size_t known = cols.size();
        AddColumns(ds, cells, cols);  // the header, or the extra cells of a longer line
        if (header) {
            header = false;
            continue;
        }
        TCsvRecord record;
        for (size_t i = 0; i < known; ++i)
            if (i < cells.size() && cols[i].Field >= 0) record.push_back(Encode(ds, cols[i], cells[i]));
        records.push_back(std::move(record));
    }
    return records;
}

void AssignCell(TField& field, const TCsvCell& cell) {
    switch (cell.Kind) {
        case TCsvCellKind::Text:
            if (field.IsBlob() && IsBase64Cell(cell.Text))
                return field.SetAsBytes(PlfDecodeBase64(std::string_view(cell.Text).substr(3)));
            return field.SetAsString(cell.Text);
        case TCsvCellKind::Integer: return field.SetAsInteger(cell.Integer);
        case TCsvCellKind::Floating: return field.SetAsFloat(cell.Floating);
        case TCsvCellKind::Date:
        case TCsvCellKind::Time: return field.SetAsDateTime(cell.DateTime);
        case TCsvCellKind::Empty:
        case TCsvCellKind::Unreadable: return;
    }
}

bool PostRecord(TDataSet& ds, const TCsvRecord& record) {
    for (const TCsvCell& cell : record)
        if (cell.Kind == TCsvCellKind::Unreadable) return false;
    ds.Append();
    try {
        for (const TCsvCell& cell : record) AssignCell(ds.Fields(cell.Field), cell);
        ds.Post();
        return true;
    } catch (const EAbort&) {
        ds.Cancel();
        throw;
    } catch (const std::exception&) {
        ds.Cancel();  // a record the table refuses is dropped; the import goes on
        return false;
    }
}

}  // namespace

std::vector<std::string> SplitCsvLine(std::string_view line) {
    std::vector<std::string> cells;
    TTextCursor cursor(line);
    for (;;) {
        if (cursor.Peek() == '"') {
            cells.push_back(ReadQuoted(cursor));
            const size_t semi = line.find(';', cursor.pos);
            if (semi == std::string_view::npos) break;
            cursor.pos = semi + 1;
        } else {
            const size_t semi = line.find(';', cursor.pos);
            cells.emplace_back(line.substr(cursor.pos, semi == std::string_view::npos ? semi : semi - cursor.pos));
            if (semi == std::string_view::npos) break;
            cursor.pos = semi + 1;
        }
    }
    return cells;
}

bool ImportCsv(TDataSet& dataSet, std::string_view text, const TCsvAcceptHook& accept,
               TCsvImportStats* stats) {
    if (!dataSet.Active()) throw Exception("CSV guessing not yet supported!");
    TDisableControlsGuard controls(dataSet);
    const std::vector<TCsvRecord> records = EncodeLines(dataSet, text);
    if (accept && !accept(dataSet, records)) return false;
    TCsvImportStats counts;
    int64_t done = 0;
    for (const TCsvRecord& record : records) {
        (PostRecord(dataSet, record) ? counts.Posted : counts.Dropped)++;
        StepProgress(dataSet, ++done);
    }
    dataSet.First();
    if (stats) *stats = counts;
    return true;
}

bool ImportCsvFile(TDataSet& dataSet, const std::string& fileName, const TCsvAcceptHook& accept,
                   TCsvImportStats* stats) {
    return ImportCsv(dataSet, ReadWholeFile(fileName), accept, stats);
}

TImportKind ChooseImportKind(const std::string& fileName) {
    const std::string ext = Extension(fileName);
    if (ext.empty()) return TImportKind::Nothing;
    if (SamePrefixNoCase(ext, ".db", 3) && ext.size() >= 3) return TImportKind::Table;
    if (SameTextNoCase(ext, ".csv")) return TImportKind::Csv;
    return TImportKind::AskCsv;
}

std::string ImportCsvQuestion(const std::string& fileName) {
    return "Is file " + fileName + " in CSV format?";
}

std::string UnknownTypeMessage(const std::string& fileName) {
    return "Don't know how to handle file of type:\n\n" + Extension(fileName);
}

std::string CannotOpenTableMessage(const std::string& fileName, const std::string& error) {
    return "Cannot open table " + fileName + "\n\n" + error;
}

}  // namespace korvex
