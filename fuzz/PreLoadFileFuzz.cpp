// Fuzzes the Pre-Load File reader: the input becomes a .plf file, whose directory is read and
// whose items (the first 32) are inflated, each up to 1 MB, and loaded as table text into the
// in-memory table of every common field kind. The reader may throw korvex::Exception and
// nothing else. Seeds: fuzz/plf_seed (built beside this target) over the test data.
#include <cstdint>
#include <string>

#include "FuzzFiles.h"
#include "FuzzTables.h"
#include "foundation/Errors.h"
#include "preload/PlfTableText.h"
#include "preload/PreLoadReader.h"

namespace {

const std::string& PlfPath() {
    static const std::string path = korvex::fuzz::MakeScratchDir("plffuzz") + "/t.plf";
    return path;
}

// Up to 1 MB of the item's content: a small file may declare (and inflate to) far more.
std::string ItemText(const korvex::TPreLoadReader& reader, int i) {
    const auto stream = reader.GetItemStream(i);
    if (!stream) return {};
    std::string text;
    char buf[16384];
    for (size_t n; text.size() < (1 << 20) && (n = stream->Read(buf, sizeof buf)) > 0;)
        text.append(buf, n);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korvex::fuzz::WriteFile(PlfPath(), data, size);
    try {
        const korvex::TPreLoadReader reader(PlfPath());
        for (int i = 0; i < reader.Count() && i < 32; ++i) {
            reader.IndexOf(reader.Names(i));
            reader.ItemSize(i);
            reader.ItemDate(i);
            try {
                const std::string text = ItemText(reader, i);
                auto table = korvex::fuzz::MakeFuzzTable();
                korvex::LoadPlfText(*table, text);
            } catch (const korvex::Exception&) {
            }
        }
    } catch (const korvex::Exception&) {
    }
    return 0;
}
