// A dBASE III single index (.ndx): one key expression over one table, a B-tree of 512-byte
// blocks. TNdxIndex owns the open file; it reads the entries in tree order, adds a key and
// removes one in place (splitting blocks as needed). WriteNdxFile writes a whole new file from
// sorted entries. Layout: docs/formats/dbase.md "Single indexes (.ndx)".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dbase/DBaseBTree.h"
#include "engine/dbase/DBaseExpr.h"
#include "engine/dbase/DBaseFile.h"

namespace korvex {

class TFileSwap;

struct TNdxFile {
    std::string Expression;
    char KeyType = 'C';  // 'C', or 'N' for numeric and date keys (8-byte doubles)
    int KeyLength = 0;
    bool Unique = false;
    std::vector<TMdxEntry> Entries;  // in tree order (filled by ReadNdxFile only)
};

class TNdxIndex {
public:
    // Throws EDBEngineError (kErrCorruptIndex) naming the file when its header is damaged.
    TNdxIndex(const std::string& path, bool writable);
    ~TNdxIndex();

    const std::string& Path() const { return m_file->Path(); }
    bool Writable() const { return m_file->Writable(); }
    // True when another program has written the index anew since it was opened.
    bool Replaced() const { return m_file->Replaced(); }
    const TNdxFile& Definition() const { return m_def; }

    // The entries in tree order. Throws kErrCorruptIndex when the tree is damaged.
    std::vector<TMdxEntry> ReadEntries() const;
    // Adds a key after every equal key; a unique index that holds the key already is left as
    // it is: returns false.
    bool Insert(const std::string& key, uint32_t recNo);
    // Removes the entry of `recNo` under `key`. False when it is not there, or when removing
    // it would leave a block empty (the caller writes the index anew then).
    bool Remove(const std::string& key, uint32_t recNo);

private:
    TIndexNode ReadNode(uint32_t page) const;
    void WriteNode(uint32_t page, const TIndexNode& node);
    void ReadRoot();
    int Compare(const std::string& a, const std::string& b) const;
    enum class TRemoved { No, Yes, Emptied };
    TRemoved RemoveBelow(uint32_t page, const std::string& key, uint32_t recNo, int depth);

    std::unique_ptr<TDBaseFile> m_file;
    TNdxFile m_def;
    uint32_t m_root = 0;
    uint32_t m_pages = 0;
    size_t m_item = 0;
    size_t m_keysPerBlock = 0;
    mutable uint64_t m_size = 0;
};

// The stored bytes of a key value: text padded with spaces (or cut) to the key length, numbers
// and dates (as Julian day numbers, 0 when blank) as 8-byte little-endian doubles.
std::string EncodeNdxKey(const TExprValue& value, const TNdxFile& def);

// Writes a complete .ndx for `def` with `entries` in key order into a temporary file that then
// replaces `path`, so a failure leaves the old index whole; with `into` given, the file joins
// that swap instead (the caller runs it).
void WriteNdxFile(const std::string& path, const TNdxFile& def, const std::vector<TMdxEntry>& entries,
                  TFileSwap* into = nullptr);

// Reads the definition and every entry. Throws EDBEngineError (kErrCorruptIndex) naming the
// file when it is damaged.
TNdxFile ReadNdxFile(const std::string& path);

}  // namespace korvex
