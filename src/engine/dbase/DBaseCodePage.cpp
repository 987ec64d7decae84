#include "engine/dbase/DBaseCodePage.h"

#include <cctype>
#include <cstdlib>

namespace korvex {

namespace {

struct TLanguageId {
    uint8_t Id;
    int CodePage;
};

// dbase.md "Language driver byte"; the first entry of a code page is the one we write.
constexpr TLanguageId kLanguageIds[] = {
    {0x01, 437},   {0x02, 850},   {0x03, 1252},  {0x04, 10000}, {0x08, 865},   {0x09, 437},
    {0x0A, 850},   {0x0B, 437},   {0x0D, 437},   {0x0E, 850},   {0x0F, 437},   {0x10, 850},
    {0x11, 437},   {0x12, 850},   {0x13, 932},   {0x14, 850},   {0x15, 437},   {0x16, 850},
    {0x17, 865},   {0x18, 437},   {0x19, 437},   {0x1A, 850},   {0x1B, 437},   {0x1C, 863},
    {0x1D, 850},   {0x1F, 852},   {0x22, 852},   {0x23, 852},   {0x24, 860},   {0x25, 850},
    {0x26, 866},   {0x37, 850},   {0x40, 852},   {0x4D, 936},   {0x4E, 949},   {0x4F, 950},
    {0x50, 874},   {0x57, 1252},  {0x58, 1252},  {0x59, 1252},  {0x64, 852},   {0x65, 866},
    {0x66, 865},   {0x67, 861},   {0x68, 895},   {0x69, 620},   {0x6A, 737},   {0x6B, 857},
    {0x6C, 863},   {0x78, 950},   {0x79, 949},   {0x7A, 936},   {0x7B, 932},   {0x7C, 874},
    {0x7D, 1255},  {0x7E, 1256},  {0x86, 737},   {0x87, 852},   {0x88, 857},   {0x96, 10007},
    {0x97, 10029}, {0x98, 10006}, {0xC8, 1250},  {0xC9, 1251},  {0xCA, 1254},  {0xCB, 1253},
    {0xCC, 1257},
};

struct TWinRegion {
    const char* Region;
    int CodePage;
};

// Regions of the "DBWIN??0" driver names.
constexpr TWinRegion kWinRegions[] = {
    {"US", 1252}, {"WE", 1252}, {"DE", 1252}, {"FR", 1252}, {"ES", 1252}, {"IT", 1252},
    {"NL", 1252}, {"SV", 1252}, {"DA", 1252}, {"NO", 1252}, {"FI", 1252}, {"CE", 1250},
    {"CZ", 1250}, {"PL", 1250}, {"HU", 1250}, {"RU", 1251}, {"CY", 1251}, {"GR", 1253},
    {"TR", 1254},
};

}  // namespace

int CodePageFromLanguageId(uint8_t id) {
    for (const auto& l : kLanguageIds)
        if (l.Id == id) return l.CodePage;
    return 0;
}

uint8_t LanguageIdForCodePage(int codePage) {
    if (codePage == 1252) return 0x57;  // the Windows ANSI driver, as dBASE writes it
    for (const auto& l : kLanguageIds)
        if (l.CodePage == codePage) return l.Id;
    return 0;
}

int CodePageFromLanguageName(const std::string& name) {
    // "DB437US0", "DB866RU0": the code page in digits; "DBWINWE0": ANSI of a region.
    if (name.size() < 5 || name.compare(0, 2, "DB") != 0) return 0;
    if (name.compare(2, 3, "WIN") == 0) {
        const std::string region = name.substr(5, 2);
        for (const auto& r : kWinRegions)
            if (region == r.Region) return r.CodePage;
        return 1252;
    }
    size_t end = 2;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
    if (end == 2) return 0;
    return std::atoi(name.substr(2, end - 2).c_str());
}

std::string LanguageNameForCodePage(int codePage) {
    switch (codePage) {
        case 1252: return "DBWINUS0";
        case 1250: return "DBWINCE0";
        case 1251: return "DBWINRU0";
        case 1253: return "DBWINGR0";
        case 1254: return "DBWINTR0";
        case 437: return "DB437US0";
        case 850: return "DB850WE0";
        case 852: return "DB852CZ0";
        case 866: return "DB866RU0";
        case 865: return "DB865NO0";
        case 861: return "DB861IS0";
        case 863: return "DB863CF0";
        case 860: return "DB860PT0";
        default: return "";
    }
}

}  // namespace korvex
