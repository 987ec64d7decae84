// The secondary indexes of a Paradox table. Each is a .Xnn (one field, case-sensitive) or
// .XGn (named: composite, case-insensitive, descending or unique) file laid out like a keyed table whose records
// are the index fields followed by a reference to the table record, with a .Ynn/.YGn primary
// index over it. TPxSecondaryIndex describes one, read from its header; it holds no open file.
// Layout: docs/formats/paradox.md, "Secondary indexes".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/FieldTypes.h"
#include "engine/paradox/ParadoxHeader.h"
#include "engine/paradox/ParadoxKeyOrder.h"

namespace korvex {

class TFileSwap;

struct TPxSecondaryIndex {
    std::string XPath;
    std::string YPath;           // "" when the file is missing
    TPxHeader Header;            // of the X file
    std::string Name;            // the label of an .XGn; the field's name for an .Xnn
    std::vector<int> Fields;     // 0-based table fields, in index order
    bool Maintained = false;     // kept up to date on every post (file types 5 and 8)
    bool Composite = false;      // .XGn
    bool Descending = false;
    uint8_t Marks = 0;           // the X header's index marks (0x55), see IndexMarksKnown
    bool MixedDirections = false;  // a field's own direction mark differs from the index's
    // Records end with the record number (from 1), the data block and the offset in it,
    // instead of the table's key fields and the data block (the hint).
    bool ByRecordNumber = false;
    std::string SortOrder;       // "ascii", "ANSIINTL", ...
    const TPxCollation* Collation = nullptr;  // of SortOrder; nullptr when we cannot reproduce it
    // The upper case a case-marked index compares its Alpha fields in (PxUpperCaseTable of the
    // sort order and the table's code page); nullptr when the index is not marked or we do not
    // know that upper case.
    const uint8_t* Upper = nullptr;

    TIndexDef Def(const TPxHeader& table) const;
    // Whether the index carries the mark other writers set on case-insensitive indexes.
    bool CaseMarked() const;
    // Whether no two records may hold equal values in the index (the mark 0x20).
    bool Unique() const;
    // Whether letter case matters to the order: case-marked, with an Alpha index field.
    bool FoldsCase() const;
    // Whether the marks hold nothing beyond descending, case-insensitive and unique; other
    // marks we cannot keep.
    bool IndexMarksKnown() const;
    // Whether an Alpha field takes part in the entries (index fields or the table's key).
    bool HasAlphaField() const;
    // Whether we can reproduce the file's order: marks we know, Alpha fields (if any) ordered
    // by a sort order we know, and for a case-insensitive index an upper case we know.
    bool OrderKnown() const;
    // The order of the entries' fields (without the descending flip): Alpha fields by the
    // index's sort order, the index's own Alpha fields in upper case when it folds case (the
    // table's key fields after them never).
    TPxKeyOrder FieldOrder() const;
    // The bytes of an entry that identify its record: the index fields and the key (or the
    // record number), without the hint.
    int IdentityBytes() const;
};

// The X files beside the table (.Xnn and .XGn, any letter case), sorted by name.
std::vector<std::string> PxSecondaryIndexFiles(const std::string& dbPath);

// Reads the X file's header and finds its Y file. Throws EDBEngineError naming the file when
// the header is damaged or does not fit the table.
TPxSecondaryIndex ReadPxSecondaryIndex(const std::string& xPath, const TPxHeader& table);

// The entry of a table record: `record` the record's bytes, `recNo` its number from 0 in the
// table's order, `block` the data block holding it and `slot` its place in that block.
std::string PxSecondaryEntry(const TPxSecondaryIndex& index, const TPxHeader& table, const uint8_t* record,
                             int64_t recNo, uint16_t block, int slot);
// The same into `out` (the X file's record size).
void PxSecondaryEntryTo(const TPxSecondaryIndex& index, const TPxHeader& table, const uint8_t* record, int64_t recNo,
                        uint16_t block, int slot, uint8_t* out);

// Entry order under the index: the index fields, descending when the index is, then the
// reference to the record; the hint is left out. Alpha fields follow the index's sort order.
struct TPxEntryOrder {
    size_t Lead = 0;      // bytes of the index fields
    size_t Identity = 0;  // bytes compared in all
    bool Descending = false;
    TPxKeyOrder Fields;
    explicit TPxEntryOrder(const TPxSecondaryIndex& index);
    bool operator()(const uint8_t* a, const uint8_t* b) const;
    // Whether two entries hold equal values in the index fields (equal in upper case where the
    // index folds case), whatever records they refer to.
    bool SameValues(const uint8_t* a, const uint8_t* b) const { return Fields.Compare(a, b, Lead) == 0; }
    bool SameValues(const std::string& a, const std::string& b) const {
        return SameValues(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data()));
    }
    // `words` numbers whose order agrees with operator() as far as an entry's first 8 * words
    // bytes decide it (equal numbers: ask operator(); always equal when a sort order weighs Alpha fields); for sorting many entries.
    void Prefix(const uint8_t* entry, uint64_t* out, size_t words = 2) const;
    bool operator()(const std::string& a, const std::string& b) const {
        return (*this)(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data()));
    }
};

// Writes the X file with the entries (already in index order) and its Y file, each to a
// temporary file, both put in place by one file swap. The X header keeps everything the file
// held.
void WritePxSecondaryIndex(const TPxSecondaryIndex& index, const std::vector<std::string>& entries);
// The same with `count` entries, `entry(i)` the i-th in index order; with `into` given, the
// two files join that swap instead (the caller runs it).
void WritePxSecondaryIndex(const TPxSecondaryIndex& index, size_t count, const std::function<const uint8_t*(size_t)>& entry,
                           TFileSwap* into = nullptr);

struct TPxIndexEntry;
// Writes the Y file over the X file whose header is `x`: one entry per X block.
void WritePxSecondaryYFile(const TPxSecondaryIndex& index, const TPxHeader& x, const std::vector<TPxIndexEntry>& entries);
// The Y file's path: the one found beside the X file, else the name it gets.
std::string PxSecondaryYPath(const TPxSecondaryIndex& index);

}  // namespace korvex

namespace korvex {

// What a new index is made of.
struct TPxNewIndex {
    std::string Name;         // "" or a field's name for a single-field case-sensitive index
    std::vector<int> Fields;  // 0-based table fields, in index order
    bool Descending = false;
    bool CaseInsensitive = false;
    bool Unique = false;
};

// The description of a new index of the table at dbPath, with a free file name (.Xnn for a
// single field named after itself, case-sensitive and not unique, else .XGn) and a header built for it;
// nothing is written.
// Keyed tables get maintained indexes; unkeyed ones the non-maintained kind that refers to
// record numbers (other programs maintain indexes of keyed tables only).
TPxSecondaryIndex NewPxSecondaryIndex(const std::string& dbPath, const TPxHeader& table, const TPxNewIndex& spec);

}  // namespace korvex
