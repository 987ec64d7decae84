// TPlfFile: the open file under a Pre-Load container. Reads and writes at absolute offsets;
// the descriptor is closed with the object. Failures of the file system throw Exception with
// the file name and the system's message.
#pragma once

#include <cstdint>
#include <string>

namespace korvex {

class TPlfFile {
public:
    enum class Mode { Read, ReadWrite, Create };

    TPlfFile(const std::string& fileName, Mode mode);
    ~TPlfFile();
    TPlfFile(const TPlfFile&) = delete;
    TPlfFile& operator=(const TPlfFile&) = delete;

    int64_t Size() const;
    // Reads exactly `count` bytes at `offset`; false when the file ends before.
    bool ReadAt(int64_t offset, void* buffer, size_t count) const;
    // Reads up to `count` bytes; answers how many came.
    size_t ReadSomeAt(int64_t offset, void* buffer, size_t count) const;
    void WriteAt(int64_t offset, const void* buffer, size_t count);
    void Truncate(int64_t size);
    const std::string& FileName() const { return m_fileName; }

private:
    [[noreturn]] void Fail(const char* what) const;

    std::string m_fileName;
    int m_fd = -1;
};

}  // namespace korvex
