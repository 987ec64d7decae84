// Fuzzes copy scripts: the input is a whole script, read and then used to copy the records
// of the in-memory table of every common field kind into a second such table. Copying may
// throw korvex::Exception and nothing else. Seeds: fuzz/text_seed.sh.
#include <cstdint>
#include <string_view>

#include "FuzzTables.h"
#include "foundation/Errors.h"
#include "transfer/CopyScript.h"
#include "transfer/TableCopy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    korvex::ParseCopyScript(text);
    auto source = korvex::fuzz::MakeFuzzTable();
    auto dest = korvex::fuzz::MakeFuzzTable();
    dest->EmptyTable();
    try {
        korvex::CopyWithScript(*source, *dest, text, false);
    } catch (const korvex::Exception&) {
    }
    return 0;
}
