// CSV import: reads ";"-separated text (TCsvReader: quoted values may span lines) with a
// heading of field names into an open dataset. Every record is first turned into an encoded
// record (one typed cell per column the dataset has); an accept hook sees them all before
// anything is written. Records that fail to post are dropped, counted and the import goes on, unless the
// table's files cannot be read or written: it stops there.
// Also the choice ImportFile makes by extension.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class TDataSet;

// Kinds of encoded cells; the values are the tags the import has always used.
enum class TCsvCellKind : uint8_t {
    Text = 0x80,
    Integer = 0x81,
    Floating = 0x82,
    Date = 0x83,
    Time = 0x84,
    Empty = 0x88,       // empty: the field is left as appended
    Unreadable = 0x89,  // no number, date or time although the field needs one, or a NUL
                        // byte a field of fixed text cannot hold: the record is dropped
                        // rather than stored with a made-up, cut or missing value
};

struct TCsvCell {
    TCsvCellKind Kind = TCsvCellKind::Empty;
    int Field = -1;          // index of the dataset field
    std::string Text;        // Text; Unreadable: the cell as it stood
    int32_t Integer = 0;     // Integer
    double Floating = 0;     // Floating
    int64_t DateTime = 0;    // Date, Time: engine milliseconds
};
using TCsvRecord = std::vector<TCsvCell>;

using TCsvAcceptHook = std::function<bool(TDataSet&, const std::vector<TCsvRecord>&)>;

struct TCsvImportStats {
    int Posted = 0;
    int Dropped = 0;  // records with an unreadable value, or whose post failed
    // Columns that name no field of the dataset, as "'NAME' (line N)"; their cells were not
    // imported. An unnamed column is listed only when one of its cells holds text.
    std::vector<std::string> UnknownColumns;
    // Why records were dropped, "line N: reason", for the first kMaxCsvProblems of them.
    std::vector<std::string> Problems;
    // The failure to read or write the table (a full disk) that ended the import early, the
    // records after it counted as dropped; "" when every record was tried.
    std::string Failure;
};
constexpr size_t kMaxCsvProblems = 10;

// Throws Exception "CSV guessing not yet supported!" for a closed dataset, and refuses, before
// anything is written, a text whose heading names no field, names a field twice, or holds a
// quoted value that is never closed. A UTF-8 byte-order mark before the heading is skipped;
// blanks around a heading name are ignored when the name as it stands matches no field.
// "$B:" cells are Base64-decoded into blob fields only; every other cell is taken as it is.
// False when the hook refuses. The dataset ends on its first record.
bool ImportCsv(TDataSet& dataSet, std::string_view text, const TCsvAcceptHook& accept = {},
               TCsvImportStats* stats = nullptr);
// Reads the whole file and imports it with ImportCsv.
bool ImportCsvFile(TDataSet& dataSet, const std::string& fileName, const TCsvAcceptHook& accept = {},
                   TCsvImportStats* stats = nullptr);

// The cells of the first record of `line` (TCsvReader); empty for an empty line.
std::vector<std::string> SplitCsvLine(std::string_view line);

// What ImportFile does with a file, by its extension.
enum class TImportKind {
    Nothing,  // no extension
    Table,    // ".db…" (".db", ".dbf"): copy through a copy script
    Csv,      // ".csv"
    AskCsv,   // anything else: ask ImportCsvQuestion, then CSV or UnknownTypeMessage
};
TImportKind ChooseImportKind(const std::string& fileName);
std::string ImportCsvQuestion(const std::string& fileName);  // "Is file … in CSV format?"
std::string UnknownTypeMessage(const std::string& fileName);
std::string CannotOpenTableMessage(const std::string& fileName, const std::string& error);

}  // namespace korvex
