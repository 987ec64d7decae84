/*
 * Turns the header bytes of a .dbf file into a TDBaseHeader and builds such bytes for new tables.
 * Parsing first maps the version byte to a flavor, which decides the descriptor layout, then reads
 * the descriptors, and last computes the field offsets, since these are not taken from the file.
 * Building runs the other way: it derives the version byte, sizes and offsets from the field list
 * and stores them back into the header it was given. Faults found while parsing end in Corrupt,
 * which names the table.
 */
#include "engine/dbase/DBaseHeader.h"

#include <cstring>
#include <ctime>

#include "engine/EngineError.h"
#include "engine/dbase/DBaseBytes.h"
#include "foundation/LittleEndian.h"

namespace korvex {

namespace {

constexpr uint32_t kDBase2HeaderSize = 521;  // dbase.md "dBASE II": 8 + 32 * 16 + 1
constexpr int kDBase7DescStart = 68;         // dbase.md "dBASE 7 header": 32 + 32 + 4
constexpr int kDBase7DescSize = 48;
constexpr int kDescSize = 32;
constexpr size_t kMaxFields = 2048;
constexpr size_t kMaxU16 = 0xFFFF;  // header and record lengths are 16-bit

[[noreturn]] void Corrupt(const std::string& fileName, const std::string& what) {
    throw EDBEngineError(kErrCorruptFile, "Table " + fileName + " is damaged: " + what);
}

TDBaseFlavor FlavorOf(uint8_t version, const std::string& fileName) {
    switch (version) {
        case 0x02: return TDBaseFlavor::DBase2;
        // BuildDBaseHeader also writes 0x03 for a dBASE IV table without memo fields, so such a
        // table reads back as DBase3.
        case 0x03: case 0x83: return TDBaseFlavor::DBase3;
        case 0x43: case 0x63: case 0x8B: case 0xCB: case 0x05: return TDBaseFlavor::DBase4;
        case 0x04: case 0x8C: return TDBaseFlavor::DBase7;
        case 0xF5: case 0xFB: return TDBaseFlavor::FoxPro;
        case 0x30: case 0x31: case 0x32: return TDBaseFlavor::VisualFoxPro;
        default: break;
    }
    Corrupt(fileName, "unknown version byte " + HexByte(version));
}

// Cuts at the first NUL before trimming blanks, because the bytes after the NUL are not part of
// the name and may hold anything.
std::string NameFrom(const std::string& bytes, size_t at, size_t maxLen) {
    std::string name = bytes.substr(at, maxLen);
    const size_t nul = name.find('\0');
    if (nul != std::string::npos) name.resize(nul);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// Years are stored as years since 1900, though some writers store two digits (15 = 2015).
int YearFromByte(uint8_t b) { return b < 80 ? 2000 + b : 1900 + b; }

// A line feed or NUL ends the descriptor list as well as the usual 0x0D, so a zero-filled rest of
// the header is not read as fields.
bool IsTerminator(char c) { return c == 0x0D || c == 0x0A || c == 0x00; }

void ParseDBase2(const std::string& bytes, TDBaseHeader& h) {
    // dbase.md "dBASE II": count u16 @1, date MM DD YY @3, record size u16 @6, fields @8.
    h.RecordCount = GetLE16(bytes, 1);
    h.Month = static_cast<uint8_t>(bytes[3]);
    h.Day = static_cast<uint8_t>(bytes[4]);
    h.Year = YearFromByte(static_cast<uint8_t>(bytes[5]));
    h.RecordSize = GetLE16(bytes, 6);
    h.HeaderSize = kDBase2HeaderSize;
    // The header has room for 32 descriptors of 16 bytes. After the last one `at` is 520, and 536
    // is past the 521 header bytes, so a full list ends even without a terminator.
    for (size_t at = 8; at + 16 <= bytes.size() && !IsTerminator(bytes[at]); at += 16) {
        TDBaseFieldDesc f;
        f.Name = NameFrom(bytes, at, 11);
        f.Type = bytes[at + 11];
        f.Length = static_cast<uint8_t>(bytes[at + 12]);
        f.Decimals = static_cast<uint8_t>(bytes[at + 15]);
        h.Fields.push_back(f);
    }
}

void ParseDescriptors(const std::string& bytes, TDBaseHeader& h) {
    const bool v7 = h.Flavor == TDBaseFlavor::DBase7;
    const size_t size = v7 ? kDBase7DescSize : kDescSize;
    // Bytes past HeaderSize belong to records, so they must not be taken for descriptors when the
    // caller passes more than the header.
    const size_t end = std::min<size_t>(bytes.size(), h.HeaderSize);
    for (size_t at = v7 ? kDBase7DescStart : kDescSize;
         at + size <= end && !IsTerminator(bytes[at]) && h.Fields.size() < kMaxFields; at += size) {
        TDBaseFieldDesc f;
        f.Name = NameFrom(bytes, at, v7 ? 32 : 11);
        f.Type = bytes[at + (v7 ? 32 : 11)];
        f.Length = static_cast<uint8_t>(bytes[at + (v7 ? 33 : 16)]);
        f.Decimals = static_cast<uint8_t>(bytes[at + (v7 ? 34 : 17)]);
        f.DescOffset = static_cast<int>(at);
        if (v7) {
            f.AutoInc = GetLE32(bytes, at + 40);  // dbase.md "dBASE 7 descriptor": next value @40
        } else {
            f.Flags = static_cast<uint8_t>(bytes[at + 18]);
            f.AutoInc = GetLE32(bytes, at + 19);  // Visual FoxPro next value @19, step @23
            f.AutoIncStep = static_cast<uint8_t>(bytes[at + 23]);
        }
        // FoxPro and Clipper keep the high byte of a long character field's width in the
        // decimals byte (dbase.md "Field descriptor").
        if (!v7 && f.Type == 'C' && f.Decimals > 0) {
            // A length byte of 44 with a decimals byte of 1 gives 44 + 256 = 300 characters.
            // Decimals is then cleared, as it held no decimals.
            f.Length += f.Decimals * 256;
            f.Decimals = 0;
        }
        h.Fields.push_back(f);
    }
}

// Lays the fields out one after another from byte 1, byte 0 being the deletion flag, and checks
// the sum against the record length. Fields of 10 and 5 bytes end at offset 16: a record length of
// 16 fits, 15 sets FieldsLength to 16, and 14 is reported as damage.
void AssignOffsets(TDBaseHeader& h, const std::string& fileName) {
    int offset = 1;
    int bit = 0;
    std::vector<TDBaseFieldDesc> kept;
    for (auto& f : h.Fields) {
        f.Offset = offset;
        offset += f.Length;
        // The null flags field is taken out of Fields, so callers do not see it as a column, but
        // its bytes have already moved `offset` on and the fields after it stay in place.
        if (h.Flavor == TDBaseFlavor::VisualFoxPro && f.Type == '0') {
            h.NullFlagsOffset = f.Offset;
            h.NullFlagsLength = f.Length;
            continue;
        }
        kept.push_back(f);
    }
    // One byte short is a known fault of some writers; the table decides from the file's
    // length whether the records are really as long as the fields need.
    if (static_cast<uint32_t>(offset) == h.RecordSize + 1) h.FieldsLength = static_cast<uint32_t>(offset);
    else if (static_cast<uint32_t>(offset) > h.RecordSize)
        Corrupt(fileName, "the fields need " + std::to_string(offset) +
                              " bytes but a record has " + std::to_string(h.RecordSize));
    if (h.Flavor == TDBaseFlavor::VisualFoxPro) {
        // Bits are handed out in field order, the length bit before the null bit. A nullable 'V'
        // field that comes first gets bits 0 and 1, and a nullable field after it gets bit 2. This
        // runs after the loop above because the flags field may stand behind the fields it
        // describes.
        for (auto& f : kept) {
            if (f.Type == 'V' || f.Type == 'Q') f.VarLengthBit = bit++;
            if (f.Flags & 0x02) f.NullBit = bit++;
        }
        // One flags byte serves 8 bits. If the fields need more than there are, or the flags field
        // is absent (length 0), all bits are dropped, so that no reader looks outside the field.
        if (bit > h.NullFlagsLength * 8) {
            for (auto& f : kept) f.NullBit = f.VarLengthBit = -1;  // no usable _NullFlags
        }
    }
    h.Fields = std::move(kept);
}

}  // namespace

bool IsMemoType(const TDBaseHeader& header, char type) {
    if (type == 'M' || type == 'G' || type == 'P' || type == 'W') return true;
    // In Visual FoxPro 'B' is a double stored in the record itself; in the other flavors it is a
    // binary memo reference.
    return type == 'B' && header.Flavor != TDBaseFlavor::VisualFoxPro;
}

bool TDBaseHeader::HasMemoFields() const {
    for (const auto& f : Fields)
        if (IsMemoType(*this, f.Type)) return true;
    return false;
}

int TDBaseHeader::Level() const {
    switch (Flavor) {
        case TDBaseFlavor::DBase2: return 3;
        case TDBaseFlavor::DBase3: return 3;
        case TDBaseFlavor::DBase4:
            // A binary or OLE field needs level 5, though the flavor stays DBase4 because the
            // version byte does not tell the two apart.
            for (const auto& f : Fields)
                if (f.Type == 'B' || f.Type == 'G') return 5;
            return 4;
        case TDBaseFlavor::DBase7: return 7;
        case TDBaseFlavor::FoxPro: return 25;
        case TDBaseFlavor::VisualFoxPro: return 30;
    }
    return 3;
}

uint32_t DBaseHeaderSize(const std::string& first32, const std::string& fileName) {
    // 8 bytes are enough for the version byte and the dBASE II fixed fields; the other flavors
    // need the 32 bytes tested below, as their length stands at offset 8.
    if (first32.size() < 8) Corrupt(fileName, "the file is too short for a header");
    const TDBaseFlavor flavor = FlavorOf(static_cast<uint8_t>(first32[0]), fileName);
    if (flavor == TDBaseFlavor::DBase2) return kDBase2HeaderSize;
    if (first32.size() < 32) Corrupt(fileName, "the file is too short for a header");
    const uint32_t size = GetLE16(first32, 8);
    if (size < 32) Corrupt(fileName, "header length " + std::to_string(size) + " is too small");
    return size;
}

TDBaseHeader ParseDBaseHeader(const std::string& bytes, const std::string& fileName) {
    TDBaseHeader h;
    h.HeaderSize = DBaseHeaderSize(bytes, fileName);
    h.Version = static_cast<uint8_t>(bytes[0]);
    h.Flavor = FlavorOf(h.Version, fileName);
    // DBaseHeaderSize needs only the first 32 bytes, so the rest of the header has to be checked
    // here before descriptors are read.
    if (bytes.size() < h.HeaderSize) Corrupt(fileName, "the header is cut short");
    if (h.Flavor == TDBaseFlavor::DBase2) {
        ParseDBase2(bytes, h);
    } else {
        // dbase.md "Table header": date YY MM DD @1, count u32 @4, sizes u16 @8 and @10.
        h.Year = YearFromByte(static_cast<uint8_t>(bytes[1]));
        h.Month = static_cast<uint8_t>(bytes[2]);
        h.Day = static_cast<uint8_t>(bytes[3]);
        h.RecordCount = GetLE32(bytes, 4);
        h.RecordSize = GetLE16(bytes, 10);
        h.TableFlags = static_cast<uint8_t>(bytes[28]);
        h.LanguageId = static_cast<uint8_t>(bytes[29]);
        // The name takes bytes 32 to 63. A dBASE 7 header shorter than 68 bytes has no complete
        // fixed part, and LanguageName stays empty.
        if (h.Flavor == TDBaseFlavor::DBase7 && h.HeaderSize >= kDBase7DescStart)
            h.LanguageName = NameFrom(bytes, 32, 32);
        ParseDescriptors(bytes, h);
    }
    // Even a record without fields has its deletion flag, so 0 cannot be a real length.
    if (h.RecordSize == 0) Corrupt(fileName, "record length 0");
    // Must come last: it needs RecordSize, Flavor and the full field list, including the null
    // flags field it removes.
    AssignOffsets(h, fileName);
    return h;
}

// Uses local time, not UTC. The C library counts years from 1900 and months from 0, hence the two
// additions.
void StampToday(TDBaseHeader& h) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    h.Year = tm.tm_year + 1900;
    h.Month = tm.tm_mon + 1;
    h.Day = tm.tm_mday;
}

// Three date bytes and a 32-bit count, 7 bytes in all. Written at file offset 1, they put the
// count at offset 4. The year 2024 is stored as 124, which YearFromByte turns back into 2024.
std::string DBaseHeaderCountBytes(const TDBaseHeader& h) {
    std::string out(7, '\0');
    out[0] = static_cast<char>(h.Year - 1900);
    out[1] = static_cast<char>(h.Month);
    out[2] = static_cast<char>(h.Day);
    PutLE32(out, 3, h.RecordCount);
    return out;
}

// Expects Flavor, Fields, the date, RecordCount and the language values to be set; flavors other
// than DBase7 and DBase4 get dBASE III version bytes. Version, HeaderSize, RecordSize and each
// field's Offset and DescOffset are overwritten in the caller's header.
std::string BuildDBaseHeader(TDBaseHeader& h) {
    const bool v7 = h.Flavor == TDBaseFlavor::DBase7;
    const bool memo = h.HasMemoFields();
    if (v7) h.Version = memo ? 0x8C : 0x04;
    else if (h.Flavor == TDBaseFlavor::DBase4) h.Version = memo ? 0x8B : 0x03;
    else h.Version = memo ? 0x83 : 0x03;
    const size_t descStart = v7 ? kDBase7DescStart : kDescSize;
    const size_t descSize = v7 ? kDBase7DescSize : kDescSize;
    // The 1 is for the terminator byte. Three fields take 32 + 3 * 32 + 1 = 129 bytes, or 68 + 3 *
    // 48 + 1 = 213 in dBASE 7.
    const size_t headerSize = descStart + descSize * h.Fields.size() + 1;
    size_t recordSize = 1;
    // Summed in size_t before HeaderSize and RecordSize are assigned, so a table that is too large
    // throws before either is changed.
    for (const auto& f : h.Fields) recordSize += static_cast<size_t>(f.Length);
    // Both are stored in 16 bits (dbase.md "Table header", offsets 8 and 10).
    if (headerSize > kMaxU16 || recordSize > kMaxU16)
        throw EDBEngineError(kErrInvalidRequest, "A dBASE table holds at most 65,535 bytes of field descriptors and a record of at most 65,535 bytes; " +
                                                     std::to_string(h.Fields.size()) + " fields make a record of " +
                                                     std::to_string(recordSize) + " bytes and field descriptors of " +
                                                     std::to_string(headerSize) + " bytes");
    h.HeaderSize = static_cast<uint32_t>(headerSize);
    std::string out(h.HeaderSize, '\0');
    h.RecordSize = 1;
    for (size_t i = 0; i < h.Fields.size(); ++i) {
        auto& f = h.Fields[i];
        f.Offset = static_cast<int>(h.RecordSize);
        h.RecordSize += static_cast<uint32_t>(f.Length);
        const size_t at = descStart + descSize * i;
        // One byte less than the name area is copied, so a longer name is cut and still ends in a
        // NUL, which is where NameFrom stops.
        std::memcpy(&out[at], f.Name.data(), std::min<size_t>(f.Name.size(), v7 ? 31 : 10));
        out[at + (v7 ? 32 : 11)] = f.Type;
        out[at + (v7 ? 33 : 16)] = static_cast<char>(f.Length);
        out[at + (v7 ? 34 : 17)] = static_cast<char>(f.Decimals);
        f.DescOffset = static_cast<int>(at);
        if (v7 && f.Type == '+') PutLE32(out, at + 40, static_cast<uint32_t>(f.AutoInc));
    }
    out[0] = static_cast<char>(h.Version);
    const std::string counts = DBaseHeaderCountBytes(h);
    // Seven bytes from offset 1 end just before the header size at offset 8.
    std::memcpy(&out[1], counts.data(), counts.size());
    PutLE16(out, 8, h.HeaderSize);
    PutLE16(out, 10, h.RecordSize);
    out[28] = static_cast<char>(h.TableFlags);
    if (v7) std::memcpy(&out[32], h.LanguageName.data(), std::min<size_t>(h.LanguageName.size(), 32));
    else out[29] = static_cast<char>(h.LanguageId);
    // The byte reserved by the + 1 above; it ends the descriptor list for readers that stop at
    // 0x0D.
    out[h.HeaderSize - 1] = 0x0D;
    return out;
}

}  // namespace korvex
