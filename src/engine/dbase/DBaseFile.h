// TDBaseFile: one open file of a dBASE table (the .dbf, a memo or an index file) with
// positioned reads and writes, over the file layer (foundation/OsFile.h), and the dBASE locks
// (docs/formats/dbase.md, "Locking"). Owns its file and closes it (and so drops the locks)
// when destroyed. Failures throw EDBEngineError naming the file.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/OsFile.h"

namespace korvex {

class TDBaseFile {
public:
    enum class TMode { Read, ReadWrite, Create };

    // Throws EDBEngineError naming the file when it cannot be opened.
    TDBaseFile(const std::string& path, TMode mode);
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
    // Data and size on disk; a failure is reported as a failed write.
    void Sync();

    const std::string& Path() const { return m_path; }
    // The file now goes by `path`: a rename moved it (the lock stays).
    void Renamed(const std::string& path) {
        m_path = path;
        m_file.Renamed(path);
    }
    // True when the path now names another file than the open one (it was replaced).
    bool Replaced() const;
    bool Writable() const { return m_file.Writable(); }

private:
    std::string m_path;
    TOsFile m_file;
};

}  // namespace korvex
