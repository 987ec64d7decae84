// Fuzzes the change-script runner: the input is a whole script, applied to the in-memory
// table of every common field kind with a key map that renames key 1. The runner may throw
// korvex::Exception and nothing else. Seeds: fuzz/text_seed.sh.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzTables.h"
#include "foundation/Errors.h"
#include "foundation/MemoryStream.h"
#include "transfer/ChangeScriptRunner.h"
#include "transfer/ChangeScriptText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto table = korvex::fuzz::MakeFuzzTable();
    korvex::TMemoryStream script(text);
    std::vector<std::string> keyMap{"\"1\"=\"7\""};
    try {
        korvex::RunChangeScript(*table, script, keyMap, {});
    } catch (const korvex::Exception&) {
    }
    korvex::ParseCsnvLine(text);
    korvex::CsnvRecordComplete(text);
    korvex::ParseCsnvDateTime(text, true);
    return 0;
}
