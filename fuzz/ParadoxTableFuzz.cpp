// Fuzzes the Paradox table and blob readers: the input becomes a .db and a .mb file in a
// scratch folder, which the driver opens read-only, reads record by record and seeks its first
// and last records' keys. Anything but an EDBEngineError is a finding. Seed inputs:
// `paradox_seed.sh` builds them from the shared fixtures.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzFiles.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFormat.h"

namespace {

const std::string& ScratchDir() {
    static const std::string dir = korvex::fuzz::MakeScratchDir("pxfuzz");
    return dir;
}

using korvex::fuzz::WriteFile;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t dbSize = 0;
    std::memcpy(&dbSize, data, 4);
    dbSize = static_cast<uint32_t>(std::min<size_t>(dbSize, size - 4));
    const std::string db = ScratchDir() + "/t.db";
    WriteFile(db, data + 4, dbSize);
    WriteFile(ScratchDir() + "/t.mb", data + 4 + dbSize, size - 4 - dbSize);
    try {
        korvex::TOpenOptions options;
        options.ReadOnly = true;
        auto table = korvex::ParadoxTableFormat().Open(db, options);
        korvex::TRecord record;
        const int64_t count = std::min<int64_t>(table->RecordCount(), 5000);
        for (int64_t pos = 0; pos < count && pos < table->RecordCount(); ++pos) table->ReadRecord(pos, record);
        if (count > 0) {
            table->Bookmark(0);
            // Seeks compare keys in the table's sort order: the first record's key and the last's.
            table->SeekKey(record);
            table->ReadRecord(0, record);
            table->SeekKey(record);
        }
    } catch (const korvex::EDBEngineError&) {
    }
    return 0;
}
