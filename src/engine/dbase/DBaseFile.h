// TDBaseFile: one open operating-system file of a dBASE table (the .dbf, a memo or an index
// file) with positioned reads and writes and an optional whole-file lock that other
// processes see. Owns the descriptor and closes it (and so drops the lock) when destroyed.
#pragma once

#include <cstdint>
#include <string>

namespace korvex {

class TDBaseFile {
public:
    enum class TMode { Read, ReadWrite, Create };

    // Throws EDBEngineError naming the file when it cannot be opened.
    TDBaseFile(const std::string& path, TMode mode);
    ~TDBaseFile();
    TDBaseFile(const TDBaseFile&) = delete;
    TDBaseFile& operator=(const TDBaseFile&) = delete;

    // Shared or exclusive lock on the whole file; throws kErrFileLocked when another open
    // holds a conflicting one.
    void Lock(bool exclusive);

    // Waits for and takes a write lock on one byte (the record count), held until
    // UnlockCount: appends of other processes wait meanwhile.
    void LockCount();
    void UnlockCount();

    // Reads exactly n bytes; throws kErrReadFailed naming the file when fewer are there.
    void ReadAt(uint64_t offset, char* buf, size_t n) const;
    // Reads up to n bytes and returns how many were there.
    size_t ReadSome(uint64_t offset, char* buf, size_t n) const;
    void WriteAt(uint64_t offset, const char* buf, size_t n);
    void WriteAt(uint64_t offset, const std::string& bytes) { WriteAt(offset, bytes.data(), bytes.size()); }
    uint64_t Size() const;
    void Truncate(uint64_t size);

    const std::string& Path() const { return m_path; }
    // True when the path now names another file than the open one (it was replaced).
    bool Replaced() const;
    bool Writable() const { return m_writable; }

    // For tests of failed and killed writers: every write after the next `writes` fails (-1:
    // none fails), or the process kills itself (SIGKILL) at that write, as `kill -9` would.
    // Counts writes of all dBASE files.
    static void FailWritesAfter(int64_t writes);
    static void KillAfterWrites(int64_t writes);

private:
    std::string m_path;
    int m_fd = -1;
    bool m_writable = false;
};

}  // namespace korvex
