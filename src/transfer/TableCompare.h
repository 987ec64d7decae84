// Table compare: walks a source and a destination dataset together in the order of one key
// field and writes the change script that turns the source into the destination ("-" for
// records only in the source, "+" for records only in the destination, "*" for records whose
// other fields differ). One pass over each dataset; memory does not grow with the tables.
// Also the choice of the key field and applying a compare result back to the source.
#pragma once

#include <string>
#include <vector>

namespace korvex {

class TDataSet;
class TField;
class TStream;

// Writes the script to `output` and answers the number of record lines written. Both
// datasets must be ordered by the key field; they are opened when closed and their positions
// are restored at the end, also on error. No field in common gives 0.
int CompareTables(TDataSet& source, TDataSet& destination, const std::string& keyFieldName,
                  TStream& output);

// One side of a compare: the dataset and whether it is a table (rather than a query result).
struct TCompareSide {
    TDataSet* DataSet = nullptr;
    bool IsTable = true;
};

// The key field chosen from the tables' indexes, or, when none can be taken from them, the
// paired field names for the user to pick from (with the source's first field preselected).
struct TCompareKeyChoice {
    std::string Key;
    std::vector<std::string> Candidates;
    std::string Preselected;
};

// Throws Exception "Tables must have 1 (same) key field !" (a table side without a single
// key field) or "Tables are completely different!" (nothing to pick from). A table whose
// key comes from its first field is ordered by that field.
TCompareKeyChoice ChooseCompareKey(TCompareSide source, TCompareSide destination);
// Orders a table side by the key field (an index on exactly that field).
void SetKeyOrder(TCompareSide side, const std::string& key);
// The names of the source's fields that the destination has too, in source order.
std::vector<std::string> PairedFieldNames(TDataSet& source, TDataSet& destination);

// Applies a compare result to the source line by line from the top, removing each line (or
// record of several lines) once applied; on error `script` keeps the failing line and those
// after it. Answers the number of records applied.
int ApplyCompareResult(TDataSet& source, TField& keyField, std::string& script);

}  // namespace korvex
