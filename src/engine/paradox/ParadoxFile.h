// TPxFile: one open file of a Paradox table (.db, .mb or .px) read and written at byte offsets.
// It owns its descriptor and any OS lock taken on it, and gives both back in its destructor.
// Every failure throws EDBEngineError naming the file. Not thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "engine/paradox/ParadoxCipher.h"

namespace korvex {

class TPxFile {
public:
    enum class TMode { ReadOnly, ReadWrite, Create };

    TPxFile() = default;
    TPxFile(const std::string& path, TMode mode);
    ~TPxFile();
    TPxFile(TPxFile&& other) noexcept;
    TPxFile& operator=(TPxFile&& other) noexcept;
    TPxFile(const TPxFile&) = delete;
    TPxFile& operator=(const TPxFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    bool Writable() const { return m_writable; }
    const std::string& Path() const { return m_path; }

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
    void MapForReading() { m_mapReads = true; }
    const TPxCipher& Cipher() const { return m_cipher; }
    void Truncate(uint64_t size);
    void Sync();

    // Whole-file lock shared with other openers (flock); false when another process holds a
    // conflicting one.
    bool TryLock(bool exclusive);
    // Serialises writers of a shared table across processes for the duration of one post.
    void LockForWrite();
    void UnlockForWrite();

    [[noreturn]] void Fail(uint16_t code, const std::string& problem) const;

    // For tests of the write order: every write after the next `writes` fails, as if the
    // process had died there (-1: none fails). Counts writes of all Paradox files.
    static void FailWritesAfter(int64_t writes);
    // For tests of killed writers: the process kills itself (SIGKILL) at the write after the
    // next `writes`, as `kill -9` would.
    static void KillAfterWrites(int64_t writes);

private:
    void Close() noexcept;
    void RawReadAt(uint64_t offset, void* buf, size_t n) const;
    // After MapForReading: the mapping is made at the first read and made again when a read
    // falls beyond it in a file that has grown. False: read the file instead.
    bool ReadFromView(uint64_t offset, void* buf, size_t n) const;
    void DropView() const noexcept;
    void RawWriteAt(uint64_t offset, const void* buf, size_t n);
    // The scrambled part of a read or write: whole units read, unscrambled, patched.
    void CipherReadAt(uint64_t offset, uint8_t* buf, size_t n) const;
    void CipherWriteAt(uint64_t offset, const uint8_t* buf, size_t n);

    int m_fd = -1;
    bool m_writable = false;
    std::string m_path;
    TPxCipher m_cipher;
    // Owned by this object alone: a moved-to file reads with pread.
    bool m_mapReads = false;
    mutable const uint8_t* m_view = nullptr;
    mutable uint64_t m_viewSize = 0;
};

// Holds the writer lock of a shared table while one post is written (an exclusive open has
// no other writers: `shared` false takes no lock).
class TPxWriteGuard {
public:
    TPxWriteGuard(TPxFile& file, bool shared) : m_file(file), m_shared(shared) {
        if (m_shared) m_file.LockForWrite();
    }
    ~TPxWriteGuard() {
        if (m_shared) m_file.UnlockForWrite();
    }
    TPxWriteGuard(const TPxWriteGuard&) = delete;
    TPxWriteGuard& operator=(const TPxWriteGuard&) = delete;

private:
    TPxFile& m_file;
    bool m_shared;
};

}  // namespace korvex
