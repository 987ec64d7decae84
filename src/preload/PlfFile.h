// TPlfFile: the open file under a Pre-Load container, over the file layer
// (foundation/OsFile.h). Reads and writes at absolute offsets; the file is closed with the
// object. Failures of the file system throw Exception with
// the file name and the system's message.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/OsFile.h"

namespace korvex {

class TPlfFile {
public:
    enum class Mode { Read, ReadWrite, Create };

    TPlfFile(const std::string& fileName, Mode mode);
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
    std::string m_fileName;
    TOsFile m_file;
};

}  // namespace korvex
