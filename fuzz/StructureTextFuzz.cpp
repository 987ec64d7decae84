// Fuzzes the reader of structure definition texts: every section the text lists is read
// with its indexes, and the unnamed one too. The reader may throw korvex::Exception (a
// duplicate field name) and nothing else. Seeds: fuzz/text_seed.sh.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Errors.h"
#include "structure/StructureTextReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    korvex::TStringList names{""};
    korvex::ListDefinitionSections(text, &names);
    for (size_t i = 0; i < names.size() && i < 16; ++i) {
        korvex::TStructureDefs defs;
        korvex::TStringList display;
        try {
            korvex::ParseStructureDefinition(names[i], text, defs, &display, true);
        } catch (const korvex::Exception&) {
        }
    }
    return 0;
}
