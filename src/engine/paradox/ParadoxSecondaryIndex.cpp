/*
 * Describes the secondary indexes of a Paradox table, builds and compares their entries, and
 * writes the X file with the Y file over it. An existing index is described from its X header,
 * checked field by field against the table; a new one gets a header made in memory, with the same
 * tail layout the reader parses. Entries are built from table records, ordered by TPxEntryOrder,
 * and must reach the writer already sorted, since it neither sorts nor checks them. The writer
 * packs them into consecutive blocks, gathers one Y entry per block as it goes, and puts both
 * files in place through one swap.
 */
#include "engine/paradox/ParadoxSecondaryIndex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/EngineError.h"
#include "engine/TableSwap.h"
#include "foundation/FileSwap.h"
#include "engine/paradox/ParadoxBlocks.h"
#include "engine/paradox/ParadoxCaseFold.h"
#include "engine/paradox/ParadoxFieldCodec.h"
#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxPrimaryIndex.h"
#include "foundation/FileUtil.h"
#include "foundation/NewFilesGuard.h"

namespace korvex {

namespace {

// docs/formats/paradox.md, "Secondary indexes".
// Index marks at 0x55 of the X file; field numbers in the X header carry 0x8000 for a
// descending field.
constexpr uint8_t kDescending = 0x10;
constexpr uint8_t kCaseMark = 0x01;  // case-insensitive (inferred: see "Index marks")
constexpr uint8_t kUniqueMark = 0x20;
constexpr int kDescendingField = 0x8000;

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Takes the extension with its dot: ".X0A" and ".xg3" pass, while ".XG" fails on its length and
// ".XGG" on its last character.
bool IsXExtension(const std::string& ext) {
    const std::string e = Lower(ext);
    return e.size() == 4 && e[1] == 'x' && std::isxdigit(static_cast<unsigned char>(e[3])) &&
           (e[2] == 'g' || std::isxdigit(static_cast<unsigned char>(e[2])));
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
}

// After the field names of an X header: one 2-byte number per field, the sort-order name and
// the index label, each NUL-terminated.
struct TTail {
    // As stored: counted from 1, with the 0x8000 mark still on descending fields.
    std::vector<int> Numbers;
    std::string SortOrder;
    std::string Label;
};

// On success `pos` ends up just past the NUL, ready for the next string. Without a NUL before the
// end of `raw`, both `pos` and `out` stay as they were. Requires `pos` <= raw.size().
bool ReadCString(const std::vector<uint8_t>& raw, size_t& pos, std::string& out) {
    const auto end = std::find(raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.end(), 0);
    if (end == raw.end()) return false;
    out.assign(raw.begin() + static_cast<std::ptrdiff_t>(pos), end);
    pos = static_cast<size_t>(end - raw.begin()) + 1;
    return true;
}

TTail ReadTail(const TPxFile& file, const TPxHeader& h) {
    const size_t n = h.Fields.size();
    const size_t fieldsAt = h.FileVersion() < 5 ? pxh::kFieldsLevel3 : pxh::kFieldsLevel4;
    // WriteTail computes the same sum, and the two must stay equal or a new index cannot be read
    // back. For three fields at version 12 the names start 6 + 4 + 12 + 261 = 283 bytes after
    // fieldsAt.
    size_t pos = fieldsAt + n * 2 + 4 + n * 4 + (h.FileVersion() >= 12 ? 261 : 79);
    std::string name;
    // The names vary in length, so the tail can only be found by walking over them; the names
    // themselves are dropped.
    for (size_t i = 0; i < n; ++i)
        if (!ReadCString(h.Raw, pos, name)) file.Fail(kErrCorruptFile, "field names beyond the header");
    TTail tail;
    if (pos + n * 2 > h.Raw.size()) file.Fail(kErrCorruptFile, "field numbers beyond the header");
    for (size_t i = 0; i < n; ++i, pos += 2) tail.Numbers.push_back(static_cast<int>(h.Get16(static_cast<int>(pos))));
    // A missing string is no error here: it stays empty, and ReadLayout then falls back to the
    // first index field's name for the label.
    ReadCString(h.Raw, pos, tail.SortOrder);
    ReadCString(h.Raw, pos, tail.Label);
    return tail;
}

// Names are left out of the comparison; only type and size decide.
bool SameField(const TPxField& a, const TPxField& b) { return a.Code == b.Code && a.Size == b.Size; }

// Finds how the X file's records refer to table records and how many index fields lead.
void ReadLayout(const TPxFile& file, const TPxHeader& table, TPxSecondaryIndex& ix) {
    const auto& f = ix.Header.Fields;
    const size_t n = f.size();
    size_t indexFields = 0;
    // Types alone cannot tell the two layouts apart: a table keyed by a Long and a Short gives
    // Long, Short, Short (the hint) as well. The field name "Tup No" settles it. At least four
    // fields are needed so that one index field remains before the three of the reference.
    if (n >= 4 && f[n - 3].Code == kPxLong && f[n - 2].Code == kPxShort && f[n - 1].Code == kPxShort &&
        f[n - 3].Name == "Tup No") {
        ix.ByRecordNumber = true;
        indexFields = n - 3;
    } else {
        const size_t keys = static_cast<size_t>(table.KeyFields());
        // Demands one index field, the whole key and the hint, which also keeps the unsigned
        // subtraction below from wrapping.
        if (keys == 0 || n < keys + 2 || f[n - 1].Code != kPxShort)
            file.Fail(kErrCorruptIndex, "secondary index records do not refer to the table's records");
        // With 5 fields and a 2-field key, 5 - 2 - 1 = 2 index fields lead, the key sits at 2 and
        // 3 and the hint at 4.
        indexFields = n - keys - 1;
        for (size_t k = 0; k < keys; ++k)
            if (!SameField(f[indexFields + k], table.Fields[k]))
                file.Fail(kErrCorruptIndex, "secondary index does not hold the table's key fields");
    }
    const TTail tail = ReadTail(file, ix.Header);
    for (size_t i = 0; i < indexFields; ++i) {
        // Needs ix.Descending, so the caller sets it before this runs. One differing field is
        // enough to make OrderKnown() false.
        if (((tail.Numbers[i] & kDescendingField) != 0) != ix.Descending) ix.MixedDirections = true;
        // Stored 0x8003 becomes 3, which goes into ix.Fields as 2. The range check comes before
        // the number is used to index table.Fields.
        const int no = tail.Numbers[i] & ~kDescendingField;
        if (no < 1 || no > static_cast<int>(table.Fields.size()) || !SameField(f[i], table.Fields[static_cast<size_t>(no - 1)]))
            file.Fail(kErrCorruptIndex, "secondary index field " + std::to_string(i + 1) + " does not match the table");
        ix.Fields.push_back(no - 1);
    }
    ix.SortOrder = tail.SortOrder;
    ix.Collation = TPxCollation::Find(tail.SortOrder, ix.Header.Raw[pxh::kSortOrder]);
    if (ix.CaseMarked() && ix.Collation) ix.Upper = PxUpperCaseTable(*ix.Collation, table.CodePage());
    // Both layouts above guarantee at least one index field, so front() is valid.
    ix.Name = tail.Label.empty() ? table.Fields[static_cast<size_t>(ix.Fields.front())].Name : tail.Label;
}

}  // namespace

// Field names are joined with semicolons in index order, such as "City;Name".
TIndexDef TPxSecondaryIndex::Def(const TPxHeader& table) const {
    TIndexDef def;
    def.Name = Name;
    for (size_t i = 0; i < Fields.size(); ++i)
        def.Fields += (i ? ";" : "") + table.Fields[static_cast<size_t>(Fields[i])].Name;
    if (Descending) def.Options.Include(TIndexOption::ixDescending);
    if (CaseMarked()) def.Options.Include(TIndexOption::ixCaseInsensitive);
    if (Unique()) def.Options.Include(TIndexOption::ixUnique);
    if (!Maintained) def.Options.Include(TIndexOption::ixNonMaintained);
    return def;
}

bool TPxSecondaryIndex::HasAlphaField() const {
    return std::any_of(Header.Fields.begin(), Header.Fields.end(), [](const TPxField& f) { return f.Code == kPxAlpha; });
}

// Without Alpha fields the sort order does not matter, so an unknown collation is no obstacle
// then. With them, the upper-case table is asked for only if the index folds case.
bool TPxSecondaryIndex::OrderKnown() const {
    if (!IndexMarksKnown()) return false;
    if (!HasAlphaField()) return true;
    return Collation && (!FoldsCase() || Upper);
}

TPxKeyOrder TPxSecondaryIndex::FieldOrder() const {
    return TPxKeyOrder(Header.Fields, static_cast<size_t>(Header.KeyFields()), Collation, FoldsCase() ? Upper : nullptr,
                       Fields.size());
}

bool TPxSecondaryIndex::CaseMarked() const { return (Marks & kCaseMark) != 0; }

bool TPxSecondaryIndex::Unique() const { return (Marks & kUniqueMark) != 0; }

// Looks only at the leading index fields: a case-marked index on a number does not fold, even when
// the table's key after it holds an Alpha field.
bool TPxSecondaryIndex::FoldsCase() const {
    const size_t n = std::min(Fields.size(), Header.Fields.size());
    return CaseMarked() && std::any_of(Header.Fields.begin(), Header.Fields.begin() + static_cast<std::ptrdiff_t>(n),
                                       [](const TPxField& f) { return f.Code == kPxAlpha; });
}

bool TPxSecondaryIndex::IndexMarksKnown() const {
    // The known marks add up to 0x31, so any other bit, such as 0x40, makes this false.
    return (Marks & ~(kDescending | kCaseMark | kUniqueMark)) == 0 && !MixedDirections;
}

// The 2 bytes left off are the hint. In the record-number layout the whole entry counts, block and
// offset included.
int TPxSecondaryIndex::IdentityBytes() const {
    return ByRecordNumber ? Header.RecordSize() : Header.RecordSize() - 2;
}

std::vector<std::string> PxSecondaryIndexFiles(const std::string& dbPath) {
    std::vector<std::string> files;
    std::error_code ec;
    const std::string dir = DirName(dbPath);
    const std::string stem = Lower(StemName(dbPath));
    // With `ec` given, a directory that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (Lower(StemName(name)) == stem && IsXExtension(Extension(name))) files.push_back(JoinPath(dir, name));
    }
    // Directory order is unspecified; sorting gives callers the same sequence each time.
    std::sort(files.begin(), files.end());
    return files;
}

TPxSecondaryIndex ReadPxSecondaryIndex(const std::string& xPath, const TPxHeader& table) {
    TPxSecondaryIndex ix;
    ix.XPath = xPath;
    const TPxFile file(xPath, TPxFile::TMode::ReadOnly);
    ix.Header = ReadPxHeader(file);
    const uint8_t type = ix.Header.FileType();
    if (type != 3 && type != 5 && type != 6 && type != 8) file.Fail(kErrCorruptIndex, "not a secondary index file");
    // The type carries two facts: 3 and 5 are single-field, 6 and 8 composite; 5 and 8 are
    // maintained, 3 and 6 are not. NewPxSecondaryIndex picks its type by the same table.
    ix.Maintained = type == 5 || type == 8;
    ix.Composite = type == 6 || type == 8;
    ix.Marks = ix.Header.Raw[pxh::kRefIntegrity];
    // Marks and Descending must be set before ReadLayout, which compares each field's direction
    // with the index's and loads the upper case only for a marked index.
    ix.Descending = (ix.Marks & kDescending) != 0;
    ReadLayout(file, table, ix);
    std::string yExt = Extension(xPath);
    // Changes just the letter and keeps its case: ".X05" gives ".Y05", ".xg0" gives ".yg0".
    yExt[1] = yExt[1] == 'x' ? 'y' : 'Y';
    const std::string y = JoinPath(DirName(xPath), StemName(xPath) + yExt);
    // The search ignores letter case, so the path found may be spelled differently from `y`. With
    // no match YPath stays empty, and PxSecondaryYPath makes up the name when one is needed.
    if (auto found = FindFileNoCase(DirName(xPath), BaseName(y))) ix.YPath = *found;
    return ix;
}

void PxSecondaryEntryTo(const TPxSecondaryIndex& ix, const TPxHeader& table, const uint8_t* record, int64_t recNo,
                        uint16_t block, int slot, uint8_t* out) {
    for (int f : ix.Fields) {
        const TPxField& field = table.Fields[static_cast<size_t>(f)];
        // copy_n returns the end of what it wrote, so `out` moves on to the next field.
        out = std::copy_n(record + field.Offset, field.Bytes, out);
    }
    if (ix.ByRecordNumber) {
        // The number counts from 1 and is stored high word first with its top bit flipped, so that
        // comparing bytes gives numeric order. recNo 0 is stored as 80 00 00 01.
        PutBE16(out, static_cast<uint32_t>((recNo + 1) >> 16) ^ 0x8000u);
        PutBE16(out + 2, static_cast<uint32_t>(recNo + 1));
        EncodePxShort(static_cast<int16_t>(block), out + 4);
        // The offset is in bytes from the block's first record: slot 3 of 50-byte records gives
        // 150.
        EncodePxShort(static_cast<int16_t>(slot * table.RecordSize()), out + 6);
        return;
    }
    int keyBytes = 0;
    // The key fields come first in a table record, so its first keyBytes bytes are the whole key
    // and one copy takes them.
    for (int k = 0; k < table.KeyFields(); ++k) keyBytes += table.Fields[static_cast<size_t>(k)].Bytes;
    out = std::copy_n(record, keyBytes, out);
    // The hint goes last, outside IdentityBytes(): an entry still compares equal to itself after
    // its record has moved to another block.
    EncodePxShort(static_cast<int16_t>(block), out);
}

std::string PxSecondaryEntry(const TPxSecondaryIndex& ix, const TPxHeader& table, const uint8_t* record,
                             int64_t recNo, uint16_t block, int slot) {
    std::string entry(static_cast<size_t>(ix.Header.RecordSize()), '\0');
    PxSecondaryEntryTo(ix, table, record, recNo, block, slot, reinterpret_cast<uint8_t*>(entry.data()));
    return entry;
}

TPxEntryOrder::TPxEntryOrder(const TPxSecondaryIndex& ix)
    : Identity(static_cast<size_t>(ix.IdentityBytes())), Descending(ix.Descending), Fields(ix.FieldOrder()) {
    // The X header's first Fields.size() fields are the index fields. With a Long and a Short
    // indexed and a Short key, Lead is 4 + 2 = 6, Identity 8 and the record 10 bytes.
    for (size_t i = 0; i < ix.Fields.size(); ++i) Lead += static_cast<size_t>(ix.Header.Fields[i].Bytes);
}

bool TPxEntryOrder::operator()(const uint8_t* a, const uint8_t* b) const {
    // Descending turns round only this first comparison. Entries with equal index fields still go
    // up by their reference, so in a descending index B with key 3 comes before B with key 7, and
    // both before A.
    const int byFields = Fields.Compare(a, b, Lead);
    if (byFields != 0) return Descending ? byFields > 0 : byFields < 0;
    // Equal index fields (the same bytes, or the same upper case in a case-insensitive index):
    // the reference decides, in the same field order (the key fields never fold).
    return Fields.Compare(a, b, Identity) < 0;
}

// The compared bytes as they come, the index fields inverted when descending.
void TPxEntryOrder::Prefix(const uint8_t* entry, uint64_t* out, size_t words) const {
    std::fill(out, out + words, 0);
    if (!Fields.Bytewise()) return;  // a sort order's weights are not the bytes: all equal, ask operator()
    for (size_t b = 0; b < 8 * words; ++b) {
        // Bytes from Identity on count as zero, so a differing hint cannot order two entries that
        // operator() calls equal.
        uint8_t v = b < Identity ? entry[b] : 0;
        // Subtracting from 0xFF reverses the order of a byte: 0x01 becomes 0xFE and 0x02 becomes
        // 0xFD. Bytes of the reference, from Lead on, are not inverted, as in operator().
        if (Descending && b < Lead) v = static_cast<uint8_t>(0xFF - v);
        // The first byte ends up highest in its word, so comparing the numbers agrees with
        // comparing the bytes from the left.
        out[b / 8] = (out[b / 8] << 8) | v;
    }
}

// The Y file: a primary index over the X file's blocks, written through a temporary file.
void WritePxSecondaryYFile(const TPxSecondaryIndex& ix, const TPxHeader& x, const std::vector<TPxIndexEntry>& entries) {
    // The Y file's type depends only on whether the index is composite, not on whether it is
    // maintained.
    WritePxPrimaryIndex(PxSecondaryYPath(ix), x, entries, ix.Composite ? 7 : 4);
}

std::string PxSecondaryYPath(const TPxSecondaryIndex& ix) {
    if (!ix.YPath.empty()) return ix.YPath;
    std::string ext = Extension(ix.XPath);
    ext[1] = ext[1] == 'x' ? 'y' : 'Y';
    return JoinPath(DirName(ix.XPath), StemName(ix.XPath) + ext);
}

void WritePxSecondaryIndex(const TPxSecondaryIndex& ix, size_t count, const std::function<const uint8_t*(size_t)>& entry,
                           TFileSwap* into) {
    // A copy: the caller's ix.Header keeps its old counts after the write.
    TPxHeader h = ix.Header;
    const size_t rs = static_cast<size_t>(h.RecordSize());
    const size_t per = static_cast<size_t>(h.RecordsPerBlock());
    // Rounds up: 250 entries at 100 a block give (250 + 99) / 100 = 3 blocks, and no entries give
    // 0.
    const size_t blocks = (count + per - 1) / per;
    // Block numbers are 16-bit both in the header and in the Y entries, so more blocks could not
    // be addressed.
    if (blocks > 0xFFFF) throw EDBEngineError(kErrValueOutOfRange, ix.XPath + ": index is too large");
    h.Set32(pxh::kNumRecords, static_cast<uint32_t>(count));
    // The file is written packed, with blocks 1 to `blocks` in a row and none spare, so these four
    // numbers coincide. An empty index has 0 in all of them and in the first block too.
    for (int off : {pxh::kFileBlocks, pxh::kUsedBlocks, pxh::kMaxBlocks, pxh::kLastBlock})
        h.Set16(off, static_cast<uint32_t>(blocks));
    h.Set16(pxh::kFirstBlock, blocks > 0 ? 1u : 0u);
    ++h.Raw[pxh::kChangeCount1];
    std::vector<TPxIndexEntry> yEntries;
    // The X file's key fields are what a Y entry holds as its key; NewPxSecondaryIndex counts all
    // fields but the last among them.
    const size_t keyBytes = [&] {
        size_t k = 0;
        for (int i = 0; i < h.KeyFields(); ++i) k += static_cast<size_t>(h.Fields[static_cast<size_t>(i)].Bytes);
        return k;
    }();
    const std::string temp = ix.XPath + ".new";
    const std::string yPath = PxSecondaryYPath(ix), yTemp = yPath + ".new";
    // Clears what an interrupted earlier run may have left under this name.
    std::remove(temp.c_str());
    TNewFilesGuard made;  // a failure anywhere leaves neither new file behind
    made.Add(temp);
    made.Add(yTemp);
    {
        // `out` lives only in this inner block, so the X file is closed before the swap has to
        // rename it.
        TPxFile out(temp, TPxFile::TMode::Create);
        // Comes before the first write, so that everything in the file goes out under the header's
        // key.
        UsePxHeaderKey(out, h);
        out.WriteAt(0, h.Raw.data(), h.Raw.size());
        TPxBlockWriter writer(out, h.Raw.size(), static_cast<size_t>(h.BlockSize()), rs);
        for (size_t b = 0; b < blocks; ++b) {
            uint8_t* records = writer.Records();
            // For 250 entries at 100 a block, the third block (b = 2) starts at entry 200 and
            // takes min(100, 50) = 50.
            const size_t first = b * per;
            const size_t n = std::min(per, count - first);
            for (size_t i = 0; i < n; ++i) std::memcpy(records + i * rs, entry(first + i), rs);
            // Asks for the block's first entry a second time, so `entry` must give the same bytes
            // for the same number. Each result is copied at once and need not outlive the next
            // call. Blocks are numbered from 1, hence b + 1.
            yEntries.push_back({std::string(reinterpret_cast<const char*>(entry(first)), keyBytes), static_cast<uint16_t>(b + 1), static_cast<int>(n)});
            writer.Done(n, b + 1 == blocks);
        }
    }
    // The X and Y files take their names together, in one swap whose journal lies beside the
    // table file (docs/formats/file-swap.md): an open of the table finishes what a dead
    // process left, and the pair never disagrees.
    WritePxPrimaryIndex(yTemp, h, yEntries, ix.Composite ? 7 : 4);
    TFileSwap own(CompanionPath(ix.XPath, ".db"));
    TFileSwap& swap = into ? *into : own;
    // Replace takes up the two renames; they happen when the swap is run, here by RunTableSwap or
    // later by the caller that passed `into`.
    swap.Replace(yTemp, yPath);
    swap.Replace(temp, ix.XPath);
    if (!into) RunTableSwap(own, ix.XPath);
    // Past this point the guard must not delete the new files: with `into` given they still wait
    // under their ".new" names for the caller's swap.
    made.Keep();
}

void WritePxSecondaryIndex(const TPxSecondaryIndex& ix, const std::vector<std::string>& entries) {
    // Each string must hold at least the X file's record size, since that many bytes are copied
    // from it.
    WritePxSecondaryIndex(ix, entries.size(), [&](size_t i) { return reinterpret_cast<const uint8_t*>(entries[i].data()); });
}

}  // namespace korvex

namespace korvex {

namespace {

std::string FreeXName(const std::string& dbPath, const TPxHeader& table, const TPxNewIndex& spec, bool composite) {
    const std::string dir = DirName(dbPath);
    const std::string dbExt = Extension(dbPath);
    // One lower-case letter in the table's extension makes the whole new extension lower case:
    // "t.db" gets ".x05", "T.DB" gets ".X05".
    const bool lower = std::any_of(dbExt.begin(), dbExt.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
    auto named = [&](std::string ext) {
        for (auto& c : ext) c = static_cast<char>(lower ? std::tolower(static_cast<unsigned char>(c)) : std::toupper(static_cast<unsigned char>(c)));
        return JoinPath(dir, StemName(dbPath) + ext);
    };
    char ext[8];
    if (!composite) {
        // The field's number from 1, in hexadecimal: table field 9 gives ".X0A". The name is fixed
        // by the field, so a table can have only one such index per field.
        std::snprintf(ext, sizeof ext, ".X%02X", spec.Fields.front() + 1);
        if (!FindFileNoCase(dir, BaseName(named(ext)))) return named(ext);
        throw EDBEngineError(kErrInvalidRequest, dbPath + ": the field already has an index");
    }
    (void)table;
    // Takes the first free name from .XG0 to .XGF, so a gap is filled again and the seventeenth
    // index of this kind is refused.
    for (int n = 0; n < 16; ++n) {
        std::snprintf(ext, sizeof ext, ".XG%X", n);
        if (!FindFileNoCase(dir, BaseName(named(ext)))) return named(ext);
    }
    throw EDBEngineError(kErrValueOutOfRange, dbPath + ": the table has too many indexes");
}

// The fields of the X file: the index fields, then the reference to the record.
std::vector<TPxField> XFields(const TPxHeader& table, const TPxNewIndex& spec, bool composite, bool byRecordNumber) {
    std::vector<TPxField> fields;
    for (int f : spec.Fields) fields.push_back(table.Fields[static_cast<size_t>(f)]);
    if (!composite) fields.front().Name = table.Fields[static_cast<size_t>(spec.Fields.front())].Name;
    auto shortField = [](const char* name) {
        TPxField f;
        f.Code = kPxShort;
        f.Size = 2;
        f.Name = name;
        return f;
    };
    // Types, order and the name "Tup No" must stay as ReadLayout expects them, or the file would
    // be taken for one that refers by key.
    if (byRecordNumber) {
        TPxField tup;
        tup.Code = kPxLong;
        tup.Size = 4;
        tup.Name = "Tup No";
        fields.push_back(tup);
        fields.push_back(shortField("Blk Num"));
        fields.push_back(shortField("Tup Offset"));
    } else {
        // The key fields are copied unchanged and in table order, which ReadLayout checks by type
        // and size. An index on City of a table keyed by Id has City, Id and the hint.
        for (int k = 0; k < table.KeyFields(); ++k) fields.push_back(table.Fields[static_cast<size_t>(k)]);
        fields.push_back(shortField(table.Level() >= 7 ? "Blk Num" : "Hint"));  // as other writers name it
    }
    return fields;
}

// Rewrites what follows the field names: field numbers, sort-order name and label.
void WriteTail(TPxHeader& h, const TPxNewIndex& spec, const std::string& label) {
    const size_t n = h.Fields.size();
    size_t pos = (h.FileVersion() < 5 ? pxh::kFieldsLevel3 : pxh::kFieldsLevel4) + n * 2 + 4 + n * 4 +
                 (h.FileVersion() >= 12 ? 261 : 79);
    std::string name;
    // The names must already be in h.Raw, since the tail starts right after them.
    for (size_t i = 0; i < n; ++i) ReadCString(h.Raw, pos, name);
    const size_t need = pos + n * 2 + h.SortOrder.size() + 1 + label.size() + 1;
    if (need > h.Raw.size()) throw EDBEngineError(kErrValueOutOfRange, "index header is too large");
    // Clearing the rest also supplies the NULs after the two strings, which are copied without
    // them; `need` counts one extra byte for each.
    std::fill(h.Raw.begin() + static_cast<std::ptrdiff_t>(pos), h.Raw.end(), 0);
    for (size_t i = 0; i < n; ++i, pos += 2) {
        const bool indexField = i < spec.Fields.size();
        // Index fields carry their number in the table, the reference fields their place in the X
        // record. A descending index on table field 4 with three X fields gets 0x8005, 2, 3.
        const int no = indexField ? spec.Fields[i] + 1 : static_cast<int>(i) + 1;
        h.Set16(static_cast<int>(pos), static_cast<uint32_t>(indexField && spec.Descending ? no | kDescendingField : no));
    }
    const std::string& order = h.SortOrder;
    std::copy(order.begin(), order.end(), h.Raw.begin() + static_cast<std::ptrdiff_t>(pos));
    pos += order.size() + 1;
    std::copy(label.begin(), label.end(), h.Raw.begin() + static_cast<std::ptrdiff_t>(pos));
}

}  // namespace

TPxSecondaryIndex NewPxSecondaryIndex(const std::string& dbPath, const TPxHeader& table, const TPxNewIndex& spec) {
    if (spec.Fields.empty()) throw EDBEngineError(kErrInvalidRequest, dbPath + ": an index needs fields");
    const std::string& first = table.Fields[static_cast<size_t>(spec.Fields.front())].Name;
    // Other writers keep only a single-field case-sensitive index under its field's name.
    const bool composite = spec.Fields.size() > 1 || spec.Descending || spec.CaseInsensitive || spec.Unique ||
                           (!spec.Name.empty() && Lower(spec.Name) != Lower(first));
    TPxSecondaryIndex ix;
    // Only picks a name that is free now; no file is created to hold it. Throws when a plain index
    // on this field already exists.
    ix.XPath = FreeXName(dbPath, table, spec, composite);
    ix.Name = composite ? spec.Name : first;
    ix.Fields = spec.Fields;
    ix.Composite = composite;
    ix.Descending = spec.Descending;
    ix.ByRecordNumber = table.KeyFields() == 0;
    ix.Maintained = !ix.ByRecordNumber;
    // The table's sort order, which other programs expect of its indexes too.
    ix.Collation = PxHeaderCollation(table);
    // Without the collation the entries could not be put in the order the header promises.
    if (!ix.Collation) throw EDBEngineError(kErrNotSupported, dbPath + ": the table's sort order '" + table.SortOrder + "' is not one this version can keep");
    ix.SortOrder = ix.Collation->Name();

    TPxHeaderSpec h;
    h.FileType = ix.Maintained ? (composite ? 8 : 5) : (composite ? 6 : 3);
    h.Level = table.Level();
    h.BlockSizeKb = table.Raw[pxh::kBlockSizeKb];
    h.CodePage = table.CodePage() > 0 ? table.CodePage() : 1252;
    h.TableName = BaseName(ix.XPath);
    h.Fields = XFields(table, spec, composite, ix.ByRecordNumber);
    // City, Id and hint give 2 key fields; City, "Tup No", "Blk Num" and "Tup Offset" give 3.
    h.KeyFields = static_cast<int>(h.Fields.size()) - 1;  // all but the hint or the offset
    ix.Header = BuildPxHeader(h);
    ix.Header.Raw[0x15] = static_cast<uint8_t>(spec.Fields.front() + 1);  // the indexed field
    // Descending and unique together give 0x10 | 0x20 = 0x30.
    ix.Marks = static_cast<uint8_t>((spec.Descending ? kDescending : 0) | (spec.CaseInsensitive ? kCaseMark : 0) |
                                    (spec.Unique ? kUniqueMark : 0));
    if (spec.CaseInsensitive) ix.Upper = PxUpperCaseTable(*ix.Collation, table.CodePage());
    // FoldsCase reads Marks, Fields and Header, so this check must follow them. A case-insensitive
    // index without Alpha index fields passes even when no upper case is known.
    if (ix.FoldsCase() && !ix.Upper)
        throw EDBEngineError(kErrNotSupported, dbPath + ": a case-insensitive index needs the upper case of the table's code page " +
                                                   std::to_string(table.CodePage()) + ", which this version does not know");
    ix.Header.Raw[pxh::kRefIntegrity] = ix.Marks;
    ix.Header.SetEncryptionKey(table.EncryptionKey());  // scrambled like the table
    ix.Header.Raw[pxh::kSortOrder] = table.Raw[pxh::kSortOrder];
    // Must be set before WriteTail, which measures and writes this name.
    ix.Header.SortOrder = table.SortOrder.empty() ? ix.SortOrder : table.SortOrder;
    // A plain index gets an empty label, which ReadLayout turns back into the field's name.
    WriteTail(ix.Header, spec, composite ? spec.Name : std::string());
    std::string yExt = Extension(ix.XPath);
    yExt[1] = yExt[1] == 'x' ? 'y' : 'Y';
    // Here YPath names a file still to be written, whereas after ReadPxSecondaryIndex a filled
    // YPath means the file was found.
    ix.YPath = JoinPath(DirName(ix.XPath), StemName(ix.XPath) + yExt);
    return ix;
}

}  // namespace korvex
