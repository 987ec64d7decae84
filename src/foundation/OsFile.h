// TOsFile: one open file of the operating system, read and written at byte offsets, with its
// size, truncation, sync, whole-file locks (flock) and byte-range locks (open-file-description
// locks, so that another descriptor of the same file in this process neither shares nor drops
// them). The object owns its descriptor, and with it every lock taken through it; both go in
// the destructor. Writes, truncations and syncs pass through the test double (FileFaults.h).
// Failures throw EOsError naming the file. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvex {

class TOsFile {
public:
    enum class TMode {
        Read,       // an existing file
        ReadWrite,  // an existing file
        Create,     // a new file; fails with EEXIST when one is there
        Replace     // created, or emptied when it exists
    };

    TOsFile() = default;
    TOsFile(const std::string& path, TMode mode);
    ~TOsFile();
    TOsFile(TOsFile&& other) noexcept;
    TOsFile& operator=(TOsFile&& other) noexcept;
    TOsFile(const TOsFile&) = delete;
    TOsFile& operator=(const TOsFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    bool Writable() const { return m_writable; }
    const std::string& Path() const { return m_path; }
    void Close() noexcept;
    // The file now goes by `path`: a rename moved it (the descriptor and its locks stay).
    void Renamed(const std::string& path) { m_path = path; }

    uint64_t Size() const;
    // Reads up to n bytes and returns how many there were (fewer only at the end of the file).
    size_t ReadAt(uint64_t offset, void* buf, size_t n) const;
    void WriteAt(uint64_t offset, const void* buf, size_t n);
    void Truncate(uint64_t size);
    // Data and size on disk (fdatasync); a failure means written data may be lost.
    void Sync();
    // A read-only file is read from here on through a shared mapping. Only for files nobody
    // shortens in place (a file truncated under the mapping would fault the reader).
    void MapForReading() { m_mapReads = true; }

    // Whole-file lock (flock) shared with other openers; false when another open holds a
    // conflicting one.
    bool TryLock(bool exclusive) { return Lock(exclusive, false); }
    // `wait` true waits for the other opens to let go.
    bool Lock(bool exclusive, bool wait);
    void Unlock() noexcept;
    // Byte-range lock; `wait` false answers false at once when another open holds a
    // conflicting one.
    bool LockRange(uint64_t offset, uint64_t length, bool exclusive, bool wait);
    void UnlockRange(uint64_t offset, uint64_t length) noexcept;
    // Whether some open (of any process, this one included) holds a lock on the range.
    bool RangeLockedByAnyone(uint64_t offset, uint64_t length) const;

    // True when the path now names another file than the open one (it was replaced).
    bool Replaced() const;

private:
    [[noreturn]] void Fail(int error) const;
    bool ReadFromView(uint64_t offset, void* buf, size_t n) const;
    void DropView() const noexcept;

    int m_fd = -1;
    bool m_writable = false;
    std::string m_path;
    bool m_mapReads = false;
    mutable const uint8_t* m_view = nullptr;
    mutable uint64_t m_viewSize = 0;
};

}  // namespace korvex
