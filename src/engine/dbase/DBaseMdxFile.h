// The production index of a dBASE IV/7 table (.mdx): the tag directory (name, key and FOR
// expressions, key type, options, where each tag's B-tree lies) and the B-trees themselves.
// TMdxIndex owns the open file; it reads a tag's entries in tree order, and appends one entry
// in place (splitting pages as needed). WriteMdxFile writes a whole new file from sorted
// entries. Layout: docs/formats/dbase.md "Production index".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dbase/DBaseBTree.h"
#include "engine/dbase/DBaseFile.h"

namespace korvex {

class TFileSwap;

struct TMdxTag {
    std::string Name;
    std::string Expression;
    std::string Filter;   // the FOR condition, "" when none
    char KeyType = 'C';   // 'C', 'N' or 'D'
    bool Unique = false;
    bool Descending = false;
    bool SingleField = false;  // the key is one field: marked in the tag header
    int KeyLength = 0;
    int DigitHint = 0;         // numeric key on one N field: the field's width
    // Where the tag lies in its file (set by the reader and by WriteMdxFile).
    uint32_t HeaderPage = 0;
    uint32_t RootPage = 0;
};

// Throws EDBEngineError naming the file when it is missing or damaged.
std::vector<TMdxTag> ReadMdxTags(const std::string& path);

class TMdxIndex {
public:
    // Throws EDBEngineError naming the file when it is missing or damaged.
    TMdxIndex(const std::string& path, bool writable);
    ~TMdxIndex();

    const std::string& Path() const { return m_file->Path(); }
    // True when another program has written the index anew since it was opened.
    bool Replaced() const { return m_file->Replaced(); }
    const std::vector<TMdxTag>& Tags() const { return m_tags; }

    // The entries of tag `tag` in tree order. Throws kErrCorruptIndex when the tree is
    // damaged (a page outside the file, a loop, a wrong key length).
    std::vector<TMdxEntry> ReadEntries(size_t tag) const;

    // Adds a key after every equal key of the tag (record numbers grow as records are
    // appended). A unique tag that holds the key already is left as it is: returns false.
    bool Append(size_t tag, const std::string& key, uint32_t recNo);

private:
    TIndexNode ReadNode(const TMdxTag& tag, uint32_t page) const;
    uint32_t NewPage();

    std::unique_ptr<TDBaseFile> m_file;
    std::vector<TMdxTag> m_tags;
    uint32_t m_blockBytes = 1024;
    uint32_t m_pages = 0;
    mutable uint64_t m_size = 0;      // of the file, taken when a walk or an append starts
    std::vector<bool> m_keysMarked;   // per tag: its "holds keys" byte is written
};

// Writes a complete .mdx for `tags` (their Name, Expression, Filter, KeyType, KeyLength,
// options) with each tag's entries in tree order, into a temporary file that then replaces
// `path`, so a failure leaves the old index whole (with `into` given, the file joins that swap
// instead, which the caller runs). Sets each tag's HeaderPage and RootPage.
void WriteMdxFile(const std::string& path, const std::string& tableStem, std::vector<TMdxTag>& tags,
                  const std::vector<std::vector<TMdxEntry>>& entries, TFileSwap* into = nullptr);

}  // namespace korvex
