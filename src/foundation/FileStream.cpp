#include "foundation/FileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "foundation/Errors.h"

namespace korvex {

namespace {

int SeekFile(std::FILE* f, int64_t offset, int whence) {
#ifdef _WIN32
    return _fseeki64(f, offset, whence);
#else
    return fseeko(f, static_cast<off_t>(offset), whence);
#endif
}

int64_t TellFile(std::FILE* f) {
#ifdef _WIN32
    return _ftelli64(f);
#else
    return static_cast<int64_t>(ftello(f));
#endif
}

const char* ModeText(TFileMode mode) {
    switch (mode) {
        case TFileMode::OpenRead: return "rb";
        case TFileMode::OpenReadWrite: return "r+b";
        case TFileMode::Create: return "w+b";
    }
    return "rb";
}

}  // namespace

TFileStream::TFileStream(const std::string& path, TFileMode mode)
    : m_path(path), m_file(std::fopen(path.c_str(), ModeText(mode))) {
    const char* what = mode == TFileMode::Create ? "Cannot create file" : "Cannot open file";
    if (!m_file) Fail(what);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        m_file.reset();
        errno = EISDIR;
        Fail(what);
    }
}

void TFileStream::Fail(const char* what) const {
    const int error = errno;
    std::string message = std::string(what) + " \"" + m_path + "\"";
    if (error != 0) message += ": " + std::string(std::strerror(error));
    throw EFileError(message);
}

// C streams need a seek between a write and a following read, and between a read and a write.
void TFileStream::SwitchTo(TLastOp op) {
    if (m_lastOp != TLastOp::None && m_lastOp != op && SeekFile(m_file.get(), 0, SEEK_CUR) != 0)
        Fail("Cannot seek in file");
    m_lastOp = op;
}

size_t TFileStream::Read(void* buffer, size_t count) {
    if (count == 0) return 0;
    SwitchTo(TLastOp::Read);
    errno = 0;
    const size_t got = std::fread(buffer, 1, count, m_file.get());
    if (got < count && std::ferror(m_file.get())) Fail("Cannot read file");
    return got;
}

size_t TFileStream::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    SwitchTo(TLastOp::Write);
    errno = 0;
    const size_t put = std::fwrite(buffer, 1, count, m_file.get());
    if (put < count) Fail("Cannot write file");
    return put;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::Beginning ? SEEK_SET
                       : origin == TSeekOrigin::Current ? SEEK_CUR
                                                        : SEEK_END;
    if (whence == SEEK_CUR && offset == 0 && m_lastOp == TLastOp::None)
        return TellFile(m_file.get());
    errno = 0;
    if (SeekFile(m_file.get(), offset, whence) != 0) {
        // Before the beginning: stand at 0, as every stream does.
        if (errno != EINVAL || SeekFile(m_file.get(), 0, SEEK_SET) != 0) Fail("Cannot seek in file");
    }
    m_lastOp = TLastOp::None;
    return TellFile(m_file.get());
}

int64_t TFileStream::Size() {
    const int64_t here = Position();
    const int64_t size = Seek(0, TSeekOrigin::End);
    Seek(here, TSeekOrigin::Beginning);
    return size;
}

void TFileStream::Flush() {
    errno = 0;
    if (std::fflush(m_file.get()) != 0) Fail("Cannot write file");
}

}  // namespace korvex
