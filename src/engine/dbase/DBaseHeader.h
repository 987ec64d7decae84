// TDBaseHeader: the table header of a .dbf file (every variant from dBASE II to dBASE 7 and
// Visual FoxPro) parsed into plain values, and built back into bytes for the variants we
// write. Pure functions on byte strings; no file access. Layouts: docs/formats/dbase.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvex {

// The header variants the reader knows; they differ in descriptor layout and value encodings.
enum class TDBaseFlavor : uint8_t {
    DBase2,      // 0x02: 16-byte descriptors, 521-byte header
    DBase3,      // 0x03, 0x83
    DBase4,      // 0x43, 0x63, 0x8B, 0xCB (and dBASE 5)
    DBase7,      // 0x04, 0x8C: 48-byte descriptors, language driver name
    FoxPro,      // 0xF5, 0xFB, and 0x03 tables with FoxPro types
    VisualFoxPro // 0x30, 0x31, 0x32
};

struct TDBaseFieldDesc {
    std::string Name;
    char Type = 'C';
    int Length = 0;
    int Decimals = 0;
    uint8_t Flags = 0;   // Visual FoxPro: 0x02 nullable, 0x04 binary
    int Offset = 0;      // from the start of the record, the deletion flag being byte 0
    int NullBit = -1;    // bit in the _NullFlags field, -1 when none
    int VarLengthBit = -1;
    int DescOffset = 0;     // where the descriptor starts in the header
    int64_t AutoInc = 1;    // the next autoincrement value (dBASE 7 '+', Visual FoxPro 'I')
    int AutoIncStep = 1;    // Visual FoxPro
};

struct TDBaseHeader {
    uint8_t Version = 0x03;
    TDBaseFlavor Flavor = TDBaseFlavor::DBase3;
    int Year = 0, Month = 0, Day = 0;  // last update
    uint32_t RecordCount = 0;
    uint32_t HeaderSize = 0;
    uint32_t RecordSize = 1;
    // When the fields need one byte more than RecordSize (a fault of some writers): what they
    // need; 0 otherwise. TDBaseTable then reads records of this length when the file's length
    // agrees, see dbase.md "Records".
    uint32_t FieldsLength = 0;
    uint8_t TableFlags = 0;     // byte 28: 0x01 production index, 0x02 memo (VFP)
    uint8_t LanguageId = 0;     // byte 29
    std::string LanguageName;   // dBASE 7 language driver name
    std::vector<TDBaseFieldDesc> Fields;  // without the _NullFlags field
    int NullFlagsOffset = -1;   // where the Visual FoxPro _NullFlags field starts
    int NullFlagsLength = 0;

    bool HasMemoFields() const;
    int Level() const;  // 3, 4, 5, 7, 25 (FoxPro), 30 (Visual FoxPro)
    bool UsesFpt() const { return Flavor == TDBaseFlavor::FoxPro || Flavor == TDBaseFlavor::VisualFoxPro; }
};

// The header length the first 32 bytes announce (the dBASE II header has a fixed length).
// Throws EDBEngineError naming `fileName` when the bytes are no dBASE header.
uint32_t DBaseHeaderSize(const std::string& first32, const std::string& fileName);

// Parses the whole header. Throws EDBEngineError naming `fileName` and the fault.
TDBaseHeader ParseDBaseHeader(const std::string& bytes, const std::string& fileName);

// Header bytes for a dBASE III, IV or 7 table (HeaderSize and RecordSize are computed and
// stored back; field offsets are assigned in order).
std::string BuildDBaseHeader(TDBaseHeader& header);

// The 8 bytes of the header that change with every write: date and record count (offset 1).
std::string DBaseHeaderCountBytes(const TDBaseHeader& header);

// Sets the last-update date to today.
void StampToday(TDBaseHeader& header);

bool IsMemoType(const TDBaseHeader& header, char type);

}  // namespace korvex
