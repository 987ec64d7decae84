#include "preload/PlfFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/Errors.h"

namespace korvex {

TPlfFile::TPlfFile(const std::string& fileName, Mode mode) : m_fileName(fileName) {
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::Read: flags |= O_RDONLY; break;
        case Mode::ReadWrite: flags |= O_RDWR; break;
        case Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    m_fd = ::open(fileName.c_str(), flags, 0666);
    if (m_fd < 0) Fail("Cannot open file ");
}

TPlfFile::~TPlfFile() {
    if (m_fd >= 0) ::close(m_fd);
}

void TPlfFile::Fail(const char* what) const {
    throw Exception(std::string(what) + m_fileName + "\n\n" + std::strerror(errno));
}

int64_t TPlfFile::Size() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) Fail("Cannot read file ");
    return st.st_size;
}

size_t TPlfFile::ReadSomeAt(int64_t offset, void* buffer, size_t count) const {
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(m_fd, out + done, count - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("Cannot read file ");
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool TPlfFile::ReadAt(int64_t offset, void* buffer, size_t count) const {
    return ReadSomeAt(offset, buffer, count) == count;
}

void TPlfFile::WriteAt(int64_t offset, const void* buffer, size_t count) {
    const auto* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(m_fd, in + done, count - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("Cannot write to file ");
        done += static_cast<size_t>(n);
    }
}

void TPlfFile::Truncate(int64_t size) {
    if (::ftruncate(m_fd, size) != 0) Fail("Cannot write to file ");
}

}  // namespace korvex
