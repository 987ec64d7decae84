// TDbPreLoadWriter and TDbPreLoadReader: Pre-Load containers that store tables as items of
// table text (PlfTableText.h). A table's item is named after its file: the name without
// folder and extension, upper-cased (Orders.db gives ORDERS).
#pragma once

#include <string>
#include <vector>

#include "preload/PlfTableText.h"
#include "preload/PreLoadWriter.h"

namespace korvex {

class TDataSet;

class TDbPreLoadWriter : public TPreLoadWriter {
public:
    using TPreLoadWriter::TPreLoadWriter;
    // Writes the dataset as the table's item (replacing an item of that name); nothing when
    // no field is left to write (a table of autoincrement fields only).
    void AddTable(const std::string& tableFileName, TDataSet& dataSet,
                  const std::vector<std::string>& fieldNames = {}, const TPlfProgress& progress = {});
};

class TDbPreLoadReader : public TPreLoadReader {
public:
    using TPreLoadReader::TPreLoadReader;
    // Appends the records of the table's item to the dataset. False when the item is
    // missing, empty or unreadable as an entry, or no column maps to a field.
    bool LoadTable(const std::string& tableFileName, TDataSet& dataSet,
                   const TPlfProgress& progress = {});
};

}  // namespace korvex
