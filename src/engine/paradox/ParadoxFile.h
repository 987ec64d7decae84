// TPxFile: one open file of a Paradox table (.db, .mb or .px) read and written at byte offsets,
// over the file layer (foundation/OsFile.h) with the table's cipher and the Paradox lock bytes
// (docs/formats/paradox.md, end of "Write order"). It owns its file and any lock taken on it, and gives
// both back in its destructor. Every failure throws EDBEngineError naming the file. Not
// thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "engine/paradox/ParadoxCipher.h"
#include "foundation/OsFile.h"

namespace korvex {

class TPxFile {
public:
    enum class TMode { ReadOnly, ReadWrite, Create };

    TPxFile() = default;
    TPxFile(const std::string& path, TMode mode);

    bool IsOpen() const { return m_file.IsOpen(); }
    bool Writable() const { return m_file.Writable(); }
    const std::string& Path() const { return m_path; }
    // The file now goes by `path`: a rename moved it (the descriptor and its locks stay).
    void Renamed(const std::string& path) {
        m_path = path;
        m_file.Renamed(path);
    }

    uint64_t Size() const;
    // Reads exactly n bytes; a short read is a damaged (truncated) file. With a cipher set,
    // bytes from its start are unscrambled on reading and scrambled on writing, so callers
    // always see plain bytes.
    void ReadAt(uint64_t offset, void* buf, size_t n) const;
    void WriteAt(uint64_t offset, const void* buf, size_t n);
    void SetCipher(const TPxCipher& cipher) { m_cipher = cipher; }
    // A read-only file is read from here on through a shared memory mapping: a read inside it
    // needs no system call. Only for files no writer shortens in place (another program
    // truncating the file under the mapping would fault the reader).
    void MapForReading() { m_file.MapForReading(); }
    const TPxCipher& Cipher() const { return m_cipher; }
    void Truncate(uint64_t size);
    void Sync();

    // Whole-file lock shared with other openers (flock); false when another open holds a
    // conflicting one.
    bool TryLock(bool exclusive);
    // Serialises writers of a shared table across processes for the duration of one post.
    void LockForWrite();
    void UnlockForWrite();
    // The same range shared: a reader of a shared table waits for the post being written and
    // keeps writers out while it reads (paradox-locking.md, "Readers beside a writer").
    // Released by UnlockForWrite.
    void LockForRead();

    [[noreturn]] void Fail(uint16_t code, const std::string& problem) const;

private:
    void RawReadAt(uint64_t offset, void* buf, size_t n) const;
    void RawWriteAt(uint64_t offset, const void* buf, size_t n);
    // The scrambled part of a read or write: whole units read, unscrambled, patched.
    void CipherReadAt(uint64_t offset, uint8_t* buf, size_t n) const;
    void CipherWriteAt(uint64_t offset, const uint8_t* buf, size_t n);

    TOsFile m_file;
    std::string m_path;
    TPxCipher m_cipher;
};

// Holds the writer lock's byte range of a shared table for one post (`TPxWriteGuard`) or one
// read (`TPxReadGuard`, the range held shared so that no post is half written meanwhile); an
// exclusive open has no other writers, and `shared` false takes no lock.
template <void (TPxFile::*Lock)()>
class TPxRangeGuard {
public:
    TPxRangeGuard(TPxFile& file, bool shared) : m_file(file), m_shared(shared) {
        if (m_shared) (m_file.*Lock)();
    }
    ~TPxRangeGuard() {
        if (m_shared) m_file.UnlockForWrite();
    }
    TPxRangeGuard(const TPxRangeGuard&) = delete;
    TPxRangeGuard& operator=(const TPxRangeGuard&) = delete;

private:
    TPxFile& m_file;
    bool m_shared;
};

using TPxWriteGuard = TPxRangeGuard<&TPxFile::LockForWrite>;
using TPxReadGuard = TPxRangeGuard<&TPxFile::LockForRead>;

}  // namespace korvex
