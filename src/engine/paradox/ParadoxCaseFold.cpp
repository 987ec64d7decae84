#include "engine/paradox/ParadoxCaseFold.h"

#include <utility>
#include <vector>

#include "foundation/CodePage.h"

namespace korvex {

namespace {

// The code pages the byte-order sort orders were made for: "ascii" the DOS one (level 3
// tables name no code page), "DBWINUS0" the Windows one.
int OwnCodePage(const TPxCollation& collation) { return collation.Code() == 0 ? 437 : 1252; }

const uint8_t* CodePageUpper(int codePage) {
    static const std::vector<std::pair<int, TByteTable>> tables = [] {
        std::vector<std::pair<int, TByteTable>> all;
        for (int page : SupportedCodePages()) all.emplace_back(page, BuildUpperCaseTable(page));
        return all;
    }();
    for (const auto& [page, table] : tables)
        if (page == codePage) return table.data();
    return nullptr;
}

}  // namespace

const uint8_t* PxUpperCaseTable(const TPxCollation& collation, int codePage) {
    if (const uint8_t* own = collation.DriverUpperCase()) return own;
    return CodePageUpper(codePage > 0 ? codePage : OwnCodePage(collation));
}

bool PxUpperCaseAgreesOnAscii(const uint8_t* upper) {
    for (int b = 0; b < 256; ++b) {
        const int ascii = b >= 'a' && b <= 'z' ? b - 32 : b;
        if (b < 0x80 ? upper[b] != ascii : upper[b] < 0x80) return false;
    }
    return true;
}

}  // namespace korvex
