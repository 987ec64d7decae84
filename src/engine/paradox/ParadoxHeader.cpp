/*
 * Turns the header at the start of a Paradox file into a TPxHeader and back, and derives from it
 * the key that the file's cipher needs. Reading takes a fixed first part, checks it, then reads
 * the full length it declares and parses the fields before the names, because the names are
 * located by the field count. Building lays out the same regions in the same order, so a built
 * header parses back. The cipher is set on a file only after its header has been read, and must be
 * in place before encrypted blocks are read or written.
 */
#include "engine/paradox/ParadoxHeader.h"

#include <algorithm>
#include <cstring>

#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFile.h"

namespace korvex {

namespace {

constexpr int kMaxFields = 255;
constexpr uint32_t kNoEncryption = 0xFF00FF00;  // encryption1 when the key moved to 0x5C

// The width includes the closing NUL: a 79-byte slot holds at most 78 characters, which is where
// BuildPxHeader cuts the name.
int TableNameLength(int fileVersion) { return fileVersion >= 12 ? 261 : 79; }

bool ValidBlockSize(int kb) { return kb == 1 || kb == 2 || kb == 3 || kb == 4 || kb == 8 || kb == 16 || kb == 32; }

// BuildPxHeader makes the same choice from the level instead of the version; the two must agree or
// a new table cannot be read back.
int FieldArrayOffset(const TPxHeader& h) {
    return (h.IsIndex() || h.FileVersion() < 5) ? pxh::kFieldsLevel3 : pxh::kFieldsLevel4;
}

// Sees only the first kFieldsLevel4 bytes, so it may test nothing beyond them. ReadPxHeader relies
// on it before sizing a buffer from the file's own numbers.
void CheckCommon(const TPxFile& file, const TPxHeader& h, uint64_t fileSize) {
    if (h.FileType() > kPxSecondaryMax) file.Fail(kErrCorruptFile, "unknown file type");
    if (!ValidBlockSize(h.Raw[pxh::kBlockSizeKb])) file.Fail(kErrCorruptFile, "unknown block size");
    if (h.FileVersion() < 3 || h.FileVersion() > 12) file.Fail(kErrCorruptFile, "unknown file version");
    if (h.RecordSize() == 0 || h.RecordSize() > h.BlockSize() - static_cast<int>(kPxBlockHead))
        file.Fail(kErrCorruptFile, "bad record size");
    // The lower bound keeps the later resize to the declared size from cutting off fixed fields
    // the accessors read.
    if (h.HeaderSize() < pxh::kFieldsLevel4 || static_cast<uint64_t>(h.HeaderSize()) > fileSize)
        file.Fail(kErrCorruptFile, "bad header size");
    const int fields = static_cast<int16_t>(h.Get16(pxh::kNumFields));
    if (fields < 1 || fields > kMaxFields) file.Fail(kErrCorruptFile, "absurd field count");
    // Widened to 64 bits before multiplying, so a damaged block count cannot wrap round and pass.
    // Bytes after the last counted block are accepted.
    const uint64_t blocksEnd = h.HeaderSize() + static_cast<uint64_t>(h.FileBlocks()) * h.BlockSize();
    if (blocksEnd > fileSize) file.Fail(kErrCorruptFile, "block count beyond the end of the file");
    if (h.FirstBlock() > h.FileBlocks() || h.LastBlock() > h.FileBlocks())
        file.Fail(kErrCorruptFile, "block number beyond the file");
}

// Each field is a pair of bytes, type code and size; offsets are running sums of the stored
// lengths. The sum must match the record size, which also catches an array read from the wrong
// place.
void ParseFields(const TPxFile& file, TPxHeader& h) {
    const int count = static_cast<int>(h.Get16(pxh::kNumFields));
    int pos = FieldArrayOffset(h);
    if (pos + count * 2 > h.HeaderSize()) file.Fail(kErrCorruptFile, "field array beyond the header");
    int offset = 0;
    for (int i = 0; i < count; ++i, pos += 2) {
        TPxField f;
        f.Code = h.Raw[pos];
        f.Size = h.Raw[pos + 1];
        f.Bytes = PxFieldBytes(f.Code, f.Size);
        if (f.Bytes <= 0) file.Fail(kErrCorruptFile, "unknown field type " + std::to_string(f.Code));
        f.Offset = offset;
        offset += f.Bytes;
        h.Fields.push_back(f);
    }
    // An index record carries six more bytes after its key fields: a single 4-byte key gives a
    // record of 10.
    const int expected = h.IsIndex() ? offset + 6 : offset;
    if (expected != h.RecordSize()) file.Fail(kErrCorruptFile, "field sizes do not match the record size");
    if (h.KeyFields() > count) file.Fail(kErrCorruptFile, "more key fields than fields");
}

// Reads a NUL-terminated text at pos, not past end; false when no NUL comes first.
bool ReadText(const TPxHeader& h, int& pos, int end, std::string& out) {
    const auto* b = h.Raw.data() + pos;
    const auto* e = h.Raw.data() + end;
    const auto* nul = std::find(b, e, 0);
    // The text is assigned even when no NUL is found, while pos moves only on success; a caller
    // that ignores failure keeps the unterminated text.
    out.assign(reinterpret_cast<const char*>(b), static_cast<size_t>(nul - b));
    if (nul == e) return false;
    pos = static_cast<int>(nul - h.Raw.data()) + 1;
    return true;
}

void ParseNames(const TPxFile& file, TPxHeader& h) {
    const int count = static_cast<int>(h.Fields.size());
    // For a table with 3 fields this skips 6 + 4 + 12 = 22 bytes from the start of the field array
    // to the table name.
    int pos = FieldArrayOffset(h) + count * 2 + 4;  // field array, table-name pointer
    if (!h.IsIndex()) pos += count * 4;              // field-name pointers
    const int nameLen = TableNameLength(h.FileVersion());
    if (pos + nameLen > h.HeaderSize()) file.Fail(kErrCorruptFile, "table name beyond the header");
    // A separate cursor, because the name sits in a fixed-width slot: whatever its length, the
    // next region starts nameLen bytes on.
    int namePos = pos;
    ReadText(h, namePos, pos + nameLen, h.TableName);
    pos += nameLen;
    if (h.IsIndex()) return;
    for (auto& f : h.Fields) {
        if (!ReadText(h, pos, h.HeaderSize(), f.Name))
            file.Fail(kErrCorruptFile, "field names beyond the header");
        // Every field has a name; an empty one means the names were looked for in the wrong
        // place (a damaged version byte moves them, paradox.md "Header").
        if (f.Name.empty())
            file.Fail(kErrCorruptFile, "field " + std::to_string(&f - h.Fields.data() + 1) + " has no name");
    }
    pos += count * 2;  // field numbers
    // The sort order is optional: a header that ends here, or text without a NUL, leaves it empty
    // instead of failing.
    if (pos < h.HeaderSize() && !ReadText(h, pos, h.HeaderSize(), h.SortOrder)) h.SortOrder.clear();
}

}  // namespace

// Zero means the field cannot be stored, and ParseFields refuses it: an unknown code, an empty
// alpha or bytes field, or a blob field under 10 bytes. Types with a fixed length ignore the size
// byte.
int PxFieldBytes(uint8_t code, uint8_t size) {
    switch (code) {
        case kPxAlpha: case kPxBytes: return size;
        case kPxMemo: case kPxBinary: case kPxFmtMemo: case kPxOle: case kPxGraphic:
            return size >= 10 ? size : 0;
        case kPxDate: case kPxLong: case kPxTime: case kPxAutoInc: return 4;
        case kPxShort: return 2;
        case kPxMoney: case kPxNumber: case kPxTimestamp: return 8;
        case kPxLogical: return 1;
        case kPxBcd: return 17;
        default: return 0;
    }
}

int TPxHeader::Level() const {
    const int v = FileVersion();
    if (v <= 4) return 3;
    if (v <= 9) return 4;
    if (v <= 11) return 5;
    return 7;
}

int TPxHeader::CodePage() const {
    if (IsIndex() || FileVersion() < 5) return 0;
    return static_cast<int>(Get16(pxh::kCodePage));
}

bool TPxHeader::Encrypted() const { return EncryptionKey() != 0; }

// The first slot holds the key itself unless it holds the marker; then the key is in the second
// slot, which only non-index files from version 5 have. Zero means not encrypted.
uint32_t TPxHeader::EncryptionKey() const {
    const uint32_t e1 = Get32(pxh::kEncryption1);
    if (e1 != kNoEncryption) return e1;
    return !IsIndex() && FileVersion() >= 5 ? Get32(pxh::kEncryption2) : 0;
}

// For newer tables the first slot is left alone: it must already hold the marker, as BuildPxHeader
// sets it, or EncryptionKey would not look in the second.
void TPxHeader::SetEncryptionKey(uint32_t key) {
    if (!IsIndex() && FileVersion() >= 5) Set32(pxh::kEncryption2, key);
    else Set32(pxh::kEncryption1, key);
}

TPxHeader ReadPxHeader(const TPxFile& file) {
    const uint64_t size = file.Size();
    if (size < pxh::kFieldsLevel4) file.Fail(kErrCorruptFile, "header is truncated");
    TPxHeader h;
    h.Raw.resize(pxh::kFieldsLevel4);
    file.ReadAt(0, h.Raw.data(), h.Raw.size());
    CheckCommon(file, h, size);
    h.Raw.resize(static_cast<size_t>(h.HeaderSize()));
    file.ReadAt(0, h.Raw.data(), h.Raw.size());
    ParseFields(file, h);
    ParseNames(file, h);
    return h;
}

// Takes the key from the header without asking for a password; UnlockPxTable is the variant that
// compares one.
TPxHeader ReadPxHeaderWithKey(TPxFile& file) {
    TPxHeader h = ReadPxHeader(file);
    UsePxHeaderKey(file, h);
    return h;
}

void UsePxHeaderKey(TPxFile& file, const TPxHeader& header) {
    file.SetCipher(TPxCipher::ForBlocks(header.EncryptionKey(), static_cast<uint64_t>(header.HeaderSize()),
                                        static_cast<uint32_t>(header.BlockSize())));
}

// Passwords are compared by the key they produce, and one match among them is enough. An
// unencrypted table returns at once, whatever passwords were given; without a match it throws and
// the cipher stays unset.
void UnlockPxTable(TPxFile& file, const TPxHeader& header, const std::vector<std::string>& passwords) {
    const uint32_t key = header.EncryptionKey();
    if (key == 0) return;
    if (std::none_of(passwords.begin(), passwords.end(), [key](const std::string& p) { return PxPasswordKey(p) == key; }))
        file.Fail(kErrInvalidPassword, "password required");
    UsePxHeaderKey(file, header);
}

namespace {

// Picks the highest version of each band that TPxHeader::Level recognises, so level 4 is written
// as 9 and reads back as 4.
uint8_t FileVersionOfLevel(int level) {
    switch (level) {
        case 3: return 4;   // 3.5
        case 4: return 9;
        case 5: return 11;
        default: return 12;
    }
}

// Writes no terminator: the NUL comes from the zero-filled buffer, and the caller must have
// reserved room for the text.
void Put(std::vector<uint8_t>& raw, size_t pos, const std::string& text) {
    std::copy(text.begin(), text.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos));
}

}  // namespace

TPxHeader BuildPxHeader(const TPxHeaderSpec& spec) {
    TPxHeader h;
    const bool index = spec.FileType == kPxPrimaryIndex;
    const uint8_t version = FileVersionOfLevel(spec.Level);
    const int n = static_cast<int>(spec.Fields.size());
    const int fieldsAt = (index || spec.Level < 4) ? pxh::kFieldsLevel3 : pxh::kFieldsLevel4;
    const int nameLen = TableNameLength(version);
    // This sum must count every region written below, since the writes are not bounds-checked.
    int need = fieldsAt + n * 2 + 4 + nameLen;
    int recordSize = index ? 6 : 0;
    for (const auto& f : spec.Fields) {
        recordSize += PxFieldBytes(f.Code, f.Size);
        if (!index) need += 4 + static_cast<int>(f.Name.size()) + 1 + 2;
    }
    if (!index) need += static_cast<int>(spec.SortOrder.size()) + 1;
    // Rounds up to a multiple of 2048 with at least one byte to spare: 500 gives 2048, and exactly
    // 2048 gives 4096.
    const int headerSize = (need / 0x800 + 1) * 0x800;
    h.Raw.assign(static_cast<size_t>(headerSize), 0);
    h.Set16(pxh::kRecordSize, static_cast<uint32_t>(recordSize));
    h.Set16(pxh::kHeaderSize, static_cast<uint32_t>(headerSize));
    h.Raw[pxh::kFileType] = spec.FileType;
    h.Raw[pxh::kBlockSizeKb] = static_cast<uint8_t>(spec.BlockSizeKb);
    h.Set16(pxh::kNumFields, static_cast<uint32_t>(n));
    h.Set16(pxh::kKeyFields, static_cast<uint32_t>(index ? 0 : spec.KeyFields));
    h.Set16(0x12, index ? 17 : 12);  // change counter other writers start at
    h.Raw[pxh::kChangeCount1] = 2;
    h.Raw[pxh::kChangeCount1 + 1] = 1;
    h.Raw[pxh::kFileVersion] = version;
    h.Raw[0x3E] = 0x1F;  // fixed values every writer stores
    h.Raw[0x3F] = 0x0F;
    h.Raw[0x56] = 0x20;
    h.Set32(0x30, static_cast<uint32_t>(fieldsAt + n * 2));  // table-name pointer's place
    h.Set32(0x34, static_cast<uint32_t>(fieldsAt));
    if (!index && spec.Level >= 4) {
        // The second slot is still zero, so the header counts as unencrypted until
        // SetEncryptionKey is called.
        h.Set32(pxh::kEncryption1, kNoEncryption);
        h.Set16(0x58, 0x0100u | version);
        h.Set16(0x5A, 0x0100u | version);
        h.Set16(0x64, static_cast<uint32_t>(n + 1));
        h.Set16(pxh::kCodePage, static_cast<uint32_t>(spec.CodePage));
        h.Raw[0x6C] = 1;
        h.Raw[0x6D] = 1;
    }
    int pos = fieldsAt;
    for (const auto& f : spec.Fields) {
        h.Raw[static_cast<size_t>(pos++)] = f.Code;
        h.Raw[static_cast<size_t>(pos++)] = f.Size;
    }
    // The pointer slots are stepped over and stay zero; ParseNames finds the names by position.
    pos += 4 + (index ? 0 : n * 4);
    Put(h.Raw, static_cast<size_t>(pos), spec.TableName.substr(0, static_cast<size_t>(nameLen - 1)));
    pos += nameLen;
    if (!index) {
        for (const auto& f : spec.Fields) {
            Put(h.Raw, static_cast<size_t>(pos), f.Name);
            pos += static_cast<int>(f.Name.size()) + 1;
        }
        for (int i = 0; i < n; ++i, pos += 2) h.Set16(pos, static_cast<uint32_t>(i + 1));
        Put(h.Raw, static_cast<size_t>(pos), spec.SortOrder);
        h.SortOrder = spec.SortOrder;
        h.Raw[pxh::kSortOrder] = spec.SortOrderCode;
    }
    h.TableName = spec.TableName;
    int offset = 0;
    // Works on a copy and recomputes length and offset, so the caller's values for them do not
    // matter and the result can be used without reading it back.
    for (auto f : spec.Fields) {
        f.Bytes = PxFieldBytes(f.Code, f.Size);
        f.Offset = offset;
        offset += f.Bytes;
        h.Fields.push_back(f);
    }
    return h;
}

}  // namespace korvex
