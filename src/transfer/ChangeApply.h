// Applying change-script record lines to a dataset (docs/formats/csnv.md): one line at a
// time (ApplyChangeLine), and a field list onto the current record (SetFieldsFromList).
// Table compare, the script runner and the key swap manager use these.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

class TDataSet;
class TField;

struct TApplyResult {
    bool Applied = false;     // a record was posted or deleted
    std::string KeyMapping;   // "OLD"="NEW" when an added record got a different key
};

// Applies one complete record line: "*" edits, "+" appends, "-" deletes the record located
// by `keyField`; "!" and other kinds change nothing. A record that is not found is skipped.
// An error while assigning or posting cancels the record and propagates. A key beginning
// with an apostrophe throws Exception("CSNV: Cannot locate on complex key!!!").
TApplyResult ApplyChangeLine(TDataSet& dataSet, std::string_view line, TField& keyField);

// Assigns the NAME=value items of a field list to the current record, which must be in edit
// or insert state. Names that are no field are skipped; a blob's "*" placeholder leaves the
// blob as it is.
void SetFieldsFromList(TDataSet& dataSet, std::string_view fieldList);

// Moves to the first record whose key field equals `key` (letter case ignored); false when
// there is none.
bool LocateKey(TDataSet& dataSet, TField& keyField, const std::string& key);

}  // namespace korvex
