// A stream over a file on disk, opened in the constructor and closed by the destructor.
// Failures to open, read or write raise EFileError naming the file and the system's reason.
// Writers call Flush at the end: the destructor closes the file but cannot report a failure.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "foundation/Stream.h"

namespace korvex {

enum class TFileMode {
    OpenRead,       // an existing file, read only
    OpenReadWrite,  // an existing file, read and write
    Create          // created, or truncated when it exists; read and write
};

class TFileStream : public TStream {
public:
    TFileStream(const std::string& path, TFileMode mode);

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;

    const std::string& Path() const { return m_path; }
    // Writes buffered data to the file; raises EFileError when that fails.
    void Flush();

private:
    enum class TLastOp { None, Read, Write };
    struct TCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    [[noreturn]] void Fail(const char* what) const;
    void SwitchTo(TLastOp op);

    std::string m_path;
    std::unique_ptr<std::FILE, TCloser> m_file;
    TLastOp m_lastOp = TLastOp::None;
};

}  // namespace korvex
