// TPxHeader: the header of a Paradox table (.db) or primary index (.px) file, parsed from its
// first block and kept as raw bytes so that counters can be patched in place without
// disturbing what other programs stored there. Layout: docs/formats/paradox.md "Header".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/LittleEndian.h"

namespace korvex {

class TPxFile;

// Offsets in the header (docs/formats/paradox.md, "Header").
namespace pxh {
constexpr int kRecordSize = 0x00;
constexpr int kHeaderSize = 0x02;
constexpr int kFileType = 0x04;
constexpr int kBlockSizeKb = 0x05;
constexpr int kNumRecords = 0x06;
constexpr int kUsedBlocks = 0x0A;
constexpr int kFileBlocks = 0x0C;
constexpr int kFirstBlock = 0x0E;
constexpr int kLastBlock = 0x10;
constexpr int kIndexRoot = 0x1E;
constexpr int kIndexLevels = 0x20;
constexpr int kNumFields = 0x21;
constexpr int kKeyFields = 0x23;
constexpr int kEncryption1 = 0x25;
constexpr int kSortOrder = 0x29;
constexpr int kChangeCount1 = 0x2D;
constexpr int kFileVersion = 0x39;
constexpr int kMaxBlocks = 0x3A;
constexpr int kAutoInc = 0x49;  // the serial tools patch it here
constexpr int kRefIntegrity = 0x55;
constexpr int kEncryption2 = 0x5C;
constexpr int kCodePage = 0x6A;
constexpr int kFieldsLevel3 = 0x58;  // field-type array of level 3 tables and all .px files
constexpr int kFieldsLevel4 = 0x78;  // field-type array of higher levels
constexpr int kCommonSize = 0x58;    // the part of the header rewritten on every post
}  // namespace pxh

// The head of every data and index block: next block, previous block, offset of the last
// record (docs/formats/paradox.md, "Data blocks"); the records follow it.
constexpr size_t kPxBlockHead = 6;

// File types at offset 0x04.
enum TPxFileType : uint8_t {
    kPxKeyedDb = 0, kPxPrimaryIndex = 1, kPxUnkeyedDb = 2, kPxSecondaryMax = 8,
};

// Field type codes of the field-type array.
enum TPxFieldCode : uint8_t {
    kPxAlpha = 0x01, kPxDate = 0x02, kPxShort = 0x03, kPxLong = 0x04, kPxMoney = 0x05,
    kPxNumber = 0x06, kPxLogical = 0x09, kPxMemo = 0x0C, kPxBinary = 0x0D, kPxFmtMemo = 0x0E,
    kPxOle = 0x0F, kPxGraphic = 0x10, kPxTime = 0x14, kPxTimestamp = 0x15, kPxAutoInc = 0x16,
    kPxBcd = 0x17, kPxBytes = 0x18,
};

struct TPxField {
    uint8_t Code = 0;
    uint8_t Size = 0;    // as stored: length, or decimals for BCD
    int Bytes = 0;       // bytes in the record
    int Offset = 0;      // from the record start
    std::string Name;
};

struct TPxHeader {
    std::vector<uint8_t> Raw;  // the whole header as read or built
    std::vector<TPxField> Fields;
    std::string TableName;
    std::string SortOrder;  // the sort order's name after the field numbers ("ascii", ...); "" in .px files

    int RecordSize() const { return Get16(pxh::kRecordSize); }
    int HeaderSize() const { return Get16(pxh::kHeaderSize); }
    uint8_t FileType() const { return Raw[pxh::kFileType]; }
    int BlockSize() const { return Raw[pxh::kBlockSizeKb] * 1024; }
    uint32_t NumRecords() const { return Get32(pxh::kNumRecords); }
    int FileBlocks() const { return Get16(pxh::kFileBlocks); }
    int FirstBlock() const { return Get16(pxh::kFirstBlock); }
    int LastBlock() const { return Get16(pxh::kLastBlock); }
    int KeyFields() const { return Get16(pxh::kKeyFields); }
    int FileVersion() const { return Raw[pxh::kFileVersion]; }
    int32_t AutoInc() const { return static_cast<int32_t>(Get32(pxh::kAutoInc)); }
    int RefIntegrity() const { return Raw[pxh::kRefIntegrity]; }
    int Level() const;      // 3, 4, 5 or 7
    int CodePage() const;   // 0 when the header has none (level 3)
    bool Encrypted() const;
    // The password key the data blocks are scrambled with; 0 when not protected.
    uint32_t EncryptionKey() const;
    // Stores the key where this file's level keeps it (0x25, or 0x5C on level 4 and up).
    void SetEncryptionKey(uint32_t key);
    // A primary index (.px) or the index over a secondary index file (.Ynn, .YGn).
    bool IsIndex() const { return FileType() == kPxPrimaryIndex || FileType() == 4 || FileType() == 7; }
    int RecordsPerBlock() const { return (BlockSize() - static_cast<int>(kPxBlockHead)) / RecordSize(); }

    uint32_t Get16(int off) const { return GetLE16(Raw, static_cast<size_t>(off)); }
    uint32_t Get32(int off) const { return GetLE32(Raw, static_cast<size_t>(off)); }
    void Set16(int off, uint32_t v) { PutLE16(Raw, static_cast<size_t>(off), v); }
    void Set32(int off, uint32_t v) { PutLE32(Raw, static_cast<size_t>(off), v); }
};

// Bytes in the record of a field of this type code and stored size; 0 for an unknown code.
int PxFieldBytes(uint8_t code, uint8_t size);

// Reads and checks the header of an open .db or .px file. Throws EDBEngineError naming the
// file for anything damaged or absurd.
TPxHeader ReadPxHeader(const TPxFile& file);
// The same, and from then on the file's blocks are unscrambled on reading and scrambled on
// writing with the key its own header names. Index files of a protected table may be stored
// plain (key 0): each file says for itself.
TPxHeader ReadPxHeaderWithKey(TPxFile& file);
void UsePxHeaderKey(TPxFile& file, const TPxHeader& header);
// For a protected table file: throws kErrInvalidPassword unless one of the passwords gives
// the header's key (the message never names the passwords tried), then unscrambles the
// file's blocks with it. Nothing to do for a table without a password.
void UnlockPxTable(TPxFile& file, const TPxHeader& header, const std::vector<std::string>& passwords);

// Builds the header of a new table (fileType kPxKeyedDb/kPxUnkeyedDb) or primary index.
struct TPxHeaderSpec {
    uint8_t FileType = kPxUnkeyedDb;
    int Level = 5;
    int BlockSizeKb = 2;
    int KeyFields = 0;
    int CodePage = 1252;
    std::string TableName;
    std::vector<TPxField> Fields;  // Code, Size, Name
    std::string SortOrder = "ascii";  // name and code of the sort order (not in .px files)
    uint8_t SortOrderCode = 0;
};
TPxHeader BuildPxHeader(const TPxHeaderSpec& spec);

}  // namespace korvex
