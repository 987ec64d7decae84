// TDBaseMemoFile: the memo file of a dBASE table (.dbt in the dBASE III or dBASE IV/7 block
// format, .fpt of FoxPro). Reads memos by block number and writes them back, reusing the
// blocks of the old value when the new one fits. Owns its file. Layouts: docs/formats/dbase.md.
#pragma once

#include <cstdint>
#include <string>

#include "engine/dbase/DBaseFile.h"

namespace korvex {

enum class TMemoKind : uint8_t {
    Dbt3,  // 512-byte blocks, text ended by 0x1A
    Dbt4,  // blocks of the header's size, each memo led by a length
    Fpt,   // FoxPro: big-endian type and length before each memo
};

class TDBaseMemoFile {
public:
    TDBaseMemoFile(const std::string& path, TMemoKind kind, bool writable);

    // An empty memo file; `dbfStem` goes into the dBASE IV header.
    static void Create(const std::string& path, TMemoKind kind, const std::string& dbfStem);

    // The memo starting at `block` (never 0). Throws EDBEngineError naming the file when the
    // block lies outside it or its length does not fit.
    std::string Read(uint32_t block) const;
    // Stores `data` and returns its first block, 0 for empty data. Reuses the old value's
    // blocks when the new one fits in them, else appends.
    uint32_t Write(uint32_t oldBlock, const std::string& data, bool binary);

    // Why the file is shorter than the next free block its header names (memos at its end are
    // lost), "" when it is not.
    std::string CutShort() const;

    // Drops every memo: the file keeps only its header.
    void Clear();
    // A new memo file at `path` with this one's header (its block size) and no memo.
    void CreateEmptyCopy(const std::string& path) const;

    TMemoKind Kind() const { return m_kind; }
    uint32_t BlockSize() const { return m_blockSize; }
    uint64_t Size() const { return m_file.Size(); }
    const std::string& Path() const { return m_file.Path(); }

private:
    uint32_t BlocksFor(size_t dataLength) const;
    uint32_t BlocksUsed(uint32_t block) const;
    uint32_t AppendPosition() const;
    uint32_t NextFreeBlock() const;
    [[noreturn]] void Damaged(uint32_t block, const std::string& what) const;

    TDBaseFile m_file;
    TMemoKind m_kind;
    uint32_t m_blockSize = 512;
};

}  // namespace korvex
