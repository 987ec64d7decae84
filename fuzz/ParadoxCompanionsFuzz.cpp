// Fuzzes the readers of a Paradox table's companion files together with the table: the
// validity file, the primary index (.px) and one secondary index pair. The input is a control
// byte and then length-prefixed parts (4 bytes little-endian each): the .db, .px, X file, Y
// file, .val and .mb, in that order; a missing or empty part leaves its file out. The control
// byte picks the names of the secondary pair (X02/Y02, XG0/YG0, X01/Y01) and whether the
// session knows the password "123". The driver opens the table read-only, reads it in every
// order it offers, seeks the first record's key, and the integrity check reads every file.
// With bit 0x40 of the control byte the bytes after the parts are a write script
// (`ParadoxWriteScript.h`) run on the table opened for writing (exclusively with bit 0x20,
// shared without); an empty .db part then lets the script's first bytes describe a table
// that the engine creates first. A table the integrity check found sound before the script
// must be sound after it. Anything but an EDBEngineError is a finding.
// Seeds: `paradox_companions_seed.sh`, `paradox_write_seed.sh`.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "ParadoxWriteScript.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxFormat.h"
#include "engine/paradox/ParadoxHeader.h"
#include "engine/paradox/ParadoxValidity.h"

namespace {

const std::string& ScratchDir() {
    static const std::string dir = korvex::fuzz::MakeScratchDir("pxcfuzz");
    return dir;
}

using korvex::fuzz::WriteFile;

// Reads at most `limit` records in the current order.
void ReadSome(korvex::TTableDriver& table, int64_t limit) {
    korvex::TRecord record;
    const int64_t count = std::min<int64_t>(table.RecordCount(), limit);
    for (int64_t pos = 0; pos < count && pos < table.RecordCount(); ++pos) table.ReadRecord(pos, record);
}

// Seeks the key of the first record in the current order.
void SeekFirst(korvex::TTableDriver& table) {
    if (table.RecordCount() <= 0) return;
    korvex::TRecord record;
    table.ReadRecord(0, record);
    table.SeekKey(record);
}

// Reads the table in every order and checks it; returns whether the check found it sound.
bool ExerciseTable(const std::string& db, bool password) {
    korvex::TOpenOptions options;
    options.ReadOnly = true;
    if (password) options.Passwords = {"123"};
    try {
        auto table = korvex::ParadoxTableFormat().Open(db, options);
        ReadSome(*table, 2000);
        SeekFirst(*table);
        for (const auto& def : table->IndexDefs()) {
            try {
                table->SetOrder(def.Name);
                ReadSome(*table, 2000);
                SeekFirst(*table);
            } catch (const korvex::EDBEngineError&) {
            }
        }
    } catch (const korvex::EDBEngineError&) {
    }
    try {
        return korvex::ParadoxTableFormat().Check(db, options).empty();
    } catch (const korvex::EDBEngineError&) {
        return false;
    }
}

// Runs the write script on the table and checks it after the close: a table that was sound
// must stay sound through our own writes.
void ExerciseWrites(const std::string& db, bool password, bool exclusive, bool wasSound,
                    korvex::fuzz::TScript& script) {
    korvex::TOpenOptions options;
    options.Exclusive = exclusive;
    if (password) options.Passwords = {"123"};
    try {
        auto table = korvex::ParadoxTableFormat().Open(db, options);
        if (table->CursorProps().ReadOnly) return;
        korvex::fuzz::RunWriteScript(script, *table);
        table->Flush();
    } catch (const korvex::EDBEngineError&) {
    }
    if (!wasSound) return;
    options.Exclusive = false;
    options.ReadOnly = true;
    std::vector<std::string> problems;
    try {
        problems = korvex::ParadoxTableFormat().Check(db, options);
    } catch (const korvex::EDBEngineError& e) {
        problems.push_back(std::string("check failed: ") + e.what());
    }
    if (problems.empty()) return;
    for (const auto& line : problems) std::fprintf(stderr, "after our writes: %s\n", line.c_str());
    std::abort();
}

void ExerciseValidity(const std::string& db, const std::string& val) {
    try {
        const korvex::TPxValidity validity = korvex::ReadPxValidity(val);
        const korvex::TPxFile file(db, korvex::TPxFile::TMode::ReadOnly);
        const korvex::TPxHeader header = korvex::ReadPxHeader(file);
        korvex::PxValidityMismatches(validity, header);
        korvex::PxValidityFieldsFit(validity, header);
    } catch (const korvex::EDBEngineError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const kPairs[][2] = {{"X02", "Y02"}, {"XG0", "YG0"}, {"X01", "Y01"}};
    const uint8_t control = data[0];
    const auto& pair = kPairs[(control & 0x1F) % 3];
    const bool password = (control & 0x80) != 0;
    const std::string dir = ScratchDir();
    const std::string stem = dir + "/t.";
    const std::string names[] = {stem + "db", stem + pair[0], stem + pair[1], stem + "px", stem + "val", stem + "mb"};
    const std::string order[] = {names[0], names[3], names[1], names[2], names[4], names[5]};

    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove(entry.path(), ec);

    size_t at = 1;
    for (const auto& path : order) {
        if (size - at < 4) break;
        uint32_t length = 0;
        std::memcpy(&length, data + at, 4);
        at += 4;
        length = static_cast<uint32_t>(std::min<size_t>(length, size - at));
        if (length) WriteFile(path, data + at, length);
        at += length;
    }
    korvex::fuzz::TScript script(data + std::min(at, size), size - std::min(at, size));
    if ((control & 0x40) && !std::filesystem::exists(names[0], ec) &&
        !korvex::fuzz::CreateFuzzTable(script, names[0], password ? "123" : ""))
        return 0;
    const bool sound = ExerciseTable(names[0], password);
    ExerciseValidity(names[0], names[4]);
    if (control & 0x40) ExerciseWrites(names[0], password, (control & 0x20) != 0, sound, script);
    return 0;
}
