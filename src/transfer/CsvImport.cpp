#include "transfer/CsvImport.h"

#include <charconv>

#include "engine/DataSet.h"
#include "engine/DataSetGuards.h"
#include "engine/DateText.h"
#include "engine/DateUtil.h"
#include "engine/EngineError.h"
#include "engine/StoredPostError.h"
#include "engine/Field.h"
#include "engine/FieldText.h"
#include "engine/ValueOps.h"
#include "foundation/Base64.h"
#include "foundation/FileUtil.h"
#include "foundation/TextUtil.h"
#include "transfer/ChangeScriptText.h"
#include "transfer/CsvReader.h"

namespace korvex {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// One column of the file: the dataset field it fills (-1 = skipped) and how cells read.
struct TCsvColumn {
    int Field = -1;
    TCsvCellKind Kind = TCsvCellKind::Text;
    std::string Name;
    int LineNo = 0;        // the line that named it
    bool HasText = false;  // a skipped column with text in one of its cells
};

// The file read and encoded, nothing written yet.
struct TCsvEncoded {
    std::vector<TCsvColumn> Columns;
    std::vector<TCsvRecord> Records;
    std::vector<int> LineNos;  // the line each record begins on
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

std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The field a column name stands for: as it is, else without the blanks around it.
const TField* FieldOfName(const TDataSet& ds, const std::string& name) {
    if (const TField* f = ds.FindField(name)) return f;
    const std::string_view trimmed = TrimSpaces(name);
    if (trimmed.empty() || trimmed.size() == name.size()) return nullptr;
    return ds.FindField(std::string(trimmed));
}

void AddColumns(const TDataSet& ds, const TCsvLine& line, std::vector<TCsvColumn>& cols) {
    for (size_t i = cols.size(); i < line.Cells.size(); ++i) {
        TCsvColumn col;
        col.Name = line.Cells[i];
        col.LineNo = line.LineNo;
        if (const TField* f = FieldOfName(ds, col.Name)) {
            for (const TCsvColumn& other : cols)
                if (other.Field == f->Index())
                    throw Exception("The column '" + col.Name + "' on line " +
                                    std::to_string(line.LineNo) + " names the field " +
                                    f->FieldName() + " a second time");
            col.Field = f->Index();
            col.Kind = KindOf(f->DataType());
        }
        cols.push_back(std::move(col));
    }
}

void CheckHeading(const std::vector<TCsvColumn>& cols) {
    for (const TCsvColumn& col : cols)
        if (col.Field >= 0) return;
    throw Exception("The heading line names no field of the table (columns are separated by "
                    "\";\"), so nothing was imported");
}

bool IsBase64Cell(std::string_view cell) {
    return cell.size() > 3 && SameTextNoCase(cell.substr(0, 3), "$B:");
}

TCsvCell Unreadable(TCsvCell cell, const std::string& text) {
    cell.Kind = TCsvCellKind::Unreadable;
    cell.Text = text;
    return cell;
}

TCsvCell Encode(const TDataSet& ds, const TCsvColumn& col, const std::string& cell) {
    TCsvCell out;
    out.Field = col.Field;
    if (cell.empty()) return out;
    const TField& field = ds.Fields(col.Field);
    // A NUL would cut the value of any field but a blob.
    if (!field.IsBlob() && cell.find('\0') != std::string::npos) return Unreadable(out, cell);
    out.Kind = col.Kind;
    switch (col.Kind) {
        case TCsvCellKind::Integer: {
            const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), out.Integer);
            if (ec != std::errc() || end != cell.data() + cell.size()) return Unreadable(out, cell);
            break;
        }
        case TCsvCellKind::Floating:
            try {
                out.Floating = ValueFromText(field.Def(), cell).AsFloat();
            } catch (const Exception&) {
                return Unreadable(out, cell);
            }
            break;
        case TCsvCellKind::Date:
            if (const auto d = ParseDate(cell, FormatSettings().ShortDateFormat))
                out.DateTime = static_cast<int64_t>(*d) * kMsecsPerDay;
            else return Unreadable(out, cell);
            break;
        case TCsvCellKind::Time:
            if (const auto t = ParseTime(cell)) out.DateTime = *t;
            else return Unreadable(out, cell);
            break;
        default:
            out.Text = cell;
    }
    return out;
}

TCsvRecord EncodeRecord(const TDataSet& ds, std::vector<TCsvColumn>& cols, const TCsvLine& line,
                        size_t known) {
    TCsvRecord record;
    for (size_t i = 0; i < known && i < line.Cells.size(); ++i) {
        if (cols[i].Field >= 0) record.push_back(Encode(ds, cols[i], line.Cells[i]));
        else if (!line.Cells[i].empty()) cols[i].HasText = true;
    }
    return record;
}

TCsvEncoded EncodeText(const TDataSet& ds, std::string_view text) {
    if (text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark)
        text.remove_prefix(kUtf8ByteOrderMark.size());
    TCsvEncoded out;
    TCsvReader reader(text);
    TCsvLine line;
    bool heading = true;
    while (reader.Next(line)) {
        const size_t known = out.Columns.size();
        AddColumns(ds, line, out.Columns);  // the heading, or the extra cells of a longer line
        if (heading) {
            CheckHeading(out.Columns);
            heading = false;
            continue;
        }
        out.Records.push_back(EncodeRecord(ds, out.Columns, line, known));
        out.LineNos.push_back(line.LineNo);
    }
    return out;
}

std::vector<std::string> UnknownColumnsOf(const std::vector<TCsvColumn>& cols) {
    std::vector<std::string> names;
    for (const TCsvColumn& col : cols)
        if (col.Field < 0 && (!col.Name.empty() || col.HasText))
            names.push_back("'" + col.Name + "' (line " + std::to_string(col.LineNo) + ")");
    return names;
}

void AssignCell(TField& field, const TCsvCell& cell) {
    switch (cell.Kind) {
        case TCsvCellKind::Text:
            // Blob contents may come as "$B:" and their Base64 (the Pre-Load and change-script
            // form); decoded once, and only into a blob.
            if (field.IsBlob() && IsBase64Cell(cell.Text))
                return field.SetAsBytes(DecodeBase64(std::string_view(cell.Text).substr(3)));
            return field.SetAsString(cell.Text);
        case TCsvCellKind::Integer: return field.SetAsInteger(cell.Integer);
        case TCsvCellKind::Floating: return field.SetAsFloat(cell.Floating);
        case TCsvCellKind::Date:
        case TCsvCellKind::Time: return field.SetAsDateTime(cell.DateTime);
        case TCsvCellKind::Empty:
        case TCsvCellKind::Unreadable: return;
    }
}

// A cell as a message shows it: NUL as \0, cut after kShownCellBytes bytes.
std::string ShownCell(std::string_view text) {
    constexpr size_t kShownCellBytes = 40;
    const bool cut = text.size() > kShownCellBytes;
    return ReplaceAll(text.substr(0, kShownCellBytes), std::string_view("\0", 1), "\\0") +
           (cut ? "..." : "");
}

// "" when the record was posted, else why not. A failure to read or write the table's files
// (a full disk, an index file that cannot be written) also goes to `failure`: it ends the
// import, so that the table keeps a prefix of the input rather than whichever later records
// happen to fit.
std::string PostRecord(TDataSet& ds, const TCsvRecord& record, std::string& failure) {
    for (const TCsvCell& cell : record)
        if (cell.Kind == TCsvCellKind::Unreadable)
            return "'" + ShownCell(cell.Text) + "' is no value for the field " +
                   ds.Fields(cell.Field).FieldName();
    ds.Append();
    try {
        for (const TCsvCell& cell : record) AssignCell(ds.Fields(cell.Field), cell);
        ds.Post();
        return {};
    } catch (const EAbort&) {
        ds.Cancel();
        throw;
    } catch (const EDBEngineError& e) {
        ds.Cancel();
        if (e.HasCategory(kErrCatIO)) failure = e.what();
        // A record stored whose indexes could not follow is posted all the same.
        return e.ErrorCode() == kErrPostStored ? std::string() : std::string(e.what());
    } catch (const std::exception& e) {
        ds.Cancel();  // a record the table refuses is dropped; the import goes on
        return e.what();
    }
}

}  // namespace

std::vector<std::string> SplitCsvLine(std::string_view line) {
    TCsvReader reader(line);
    TCsvLine first;
    return reader.Next(first) ? first.Cells : std::vector<std::string>{};
}

bool ImportCsv(TDataSet& dataSet, std::string_view text, const TCsvAcceptHook& accept,
               TCsvImportStats* stats) {
    if (!dataSet.Active()) throw Exception("CSV guessing not yet supported!");
    TDisableControlsGuard controls(dataSet);
    const TCsvEncoded encoded = EncodeText(dataSet, text);
    if (accept && !accept(dataSet, encoded.Records)) return false;
    TCsvImportStats counts;
    counts.UnknownColumns = UnknownColumnsOf(encoded.Columns);
    for (size_t i = 0; i < encoded.Records.size(); ++i) {
        const std::string problem = PostRecord(dataSet, encoded.Records[i], counts.Failure);
        if (problem.empty()) {
            ++counts.Posted;
        } else {
            ++counts.Dropped;
            if (counts.Problems.size() < kMaxCsvProblems)
                counts.Problems.push_back("line " + std::to_string(encoded.LineNos[i]) + ": " + problem);
        }
        StepProgress(dataSet, static_cast<int64_t>(i) + 1);
        if (!counts.Failure.empty()) {
            counts.Dropped += static_cast<int>(encoded.Records.size() - i - 1);  // not tried
            break;
        }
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
