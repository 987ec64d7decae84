// Fuzzes the CSV import: the input is the whole CSV text, imported into the in-memory table
// of every common field kind. The import may throw korvex::Exception and nothing else.
// Seeds: fuzz/text_seed.sh.
#include <cstdint>
#include <string_view>

#include "FuzzTables.h"
#include "foundation/Errors.h"
#include "transfer/CsvImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto table = korvex::fuzz::MakeFuzzTable();
    try {
        korvex::ImportCsv(*table, text);
    } catch (const korvex::Exception&) {
    }
    try {
        korvex::SplitCsvLine(text);
    } catch (const korvex::Exception&) {
    }
    return 0;
}
