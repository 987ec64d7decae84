#include "foundation/OsFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/OsError.h"
#include "foundation/FileFaults.h"

namespace korvex {

namespace {

int OpenFlags(TOsFile::TMode mode) {
    switch (mode) {
        case TOsFile::TMode::Read: return O_RDONLY;
        case TOsFile::TMode::ReadWrite: return O_RDWR;
        case TOsFile::TMode::Create: return O_RDWR | O_CREAT | O_EXCL;
        case TOsFile::TMode::Replace: return O_RDWR | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

struct flock Range(short type, uint64_t offset, uint64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    return fl;  // l_pid stays 0, as open-file-description locks require
}

}  // namespace

TOsFile::TOsFile(const std::string& path, TMode mode) : m_path(path) {
    m_fd = ::open(path.c_str(), OpenFlags(mode) | O_CLOEXEC, 0666);
    if (m_fd < 0) Fail(errno);
    m_writable = mode != TMode::Read;
}

TOsFile::~TOsFile() { Close(); }

TOsFile::TOsFile(TOsFile&& other) noexcept
    : m_fd(other.m_fd), m_writable(other.m_writable), m_path(std::move(other.m_path)) {
    other.DropView();
    other.m_fd = -1;
}

TOsFile& TOsFile::operator=(TOsFile&& other) noexcept {
    if (this != &other) {
        Close();
        other.DropView();
        m_fd = other.m_fd;
        m_writable = other.m_writable;
        m_path = std::move(other.m_path);
        m_mapReads = false;  // the mapping belongs to the object that made it
        other.m_fd = -1;
    }
    return *this;
}

void TOsFile::Close() noexcept {
    DropView();
    if (m_fd >= 0) ::close(m_fd);  // closing gives back every lock taken through it
    m_fd = -1;
}

void TOsFile::Fail(int error) const { throw EOsError(m_path, error, std::strerror(error)); }

uint64_t TOsFile::Size() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) Fail(errno);
    return static_cast<uint64_t>(st.st_size);
}

size_t TOsFile::ReadAt(uint64_t offset, void* buf, size_t n) const {
    if (ReadFromView(offset, buf, n)) return n;
    auto* p = static_cast<char*>(buf);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(m_fd, p + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail(errno);
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

void TOsFile::WriteAt(uint64_t offset, const void* buf, size_t n) {
    if (!m_writable) Fail(EBADF);
    const bool kill = TFileFaults::Before(TFileOp::Write, m_path);
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
        const ssize_t put = ::pwrite(m_fd, p + done, n - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) Fail(errno);
        if (put == 0) Fail(ENOSPC);
        done += static_cast<size_t>(put);
    }
    if (kill) TFileFaults::KillNow();
}

void TOsFile::Truncate(uint64_t size) {
    const bool kill = TFileFaults::Before(TFileOp::Write, m_path);
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) Fail(errno);
    if (kill) TFileFaults::KillNow();
}

void TOsFile::Sync() {
    if (!m_writable) return;
    const bool kill = TFileFaults::Before(TFileOp::Sync, m_path);
    // EINVAL: a file that cannot be synced (a pipe, some special files) has nothing to lose.
    if (::fdatasync(m_fd) != 0 && errno != EINVAL) Fail(errno);
    if (kill) TFileFaults::KillNow();
}

void TOsFile::DropView() const noexcept {
    if (m_view) ::munmap(const_cast<uint8_t*>(m_view), static_cast<size_t>(m_viewSize));
    m_view = nullptr;
    m_viewSize = 0;
}

// The mapping is made at the first read and made again when a read falls beyond it in a file
// that has grown. False: read the file instead.
bool TOsFile::ReadFromView(uint64_t offset, void* buf, size_t n) const {
    if (!m_mapReads || m_writable || m_fd < 0 || n == 0) return false;
    if (offset + n > m_viewSize) {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) return false;
        const auto size = static_cast<uint64_t>(st.st_size);
        if (size < offset + n || size <= m_viewSize) return false;
        DropView();
        void* view = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, m_fd, 0);
        if (view == MAP_FAILED) return false;
        m_view = static_cast<const uint8_t*>(view);
        m_viewSize = size;
    }
    std::memcpy(buf, m_view + offset, n);
    return true;
}

bool TOsFile::Lock(bool exclusive, bool wait) {
    while (::flock(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        Fail(errno);
    }
    return true;
}

void TOsFile::Unlock() noexcept {
    if (m_fd >= 0) ::flock(m_fd, LOCK_UN);
}

bool TOsFile::LockRange(uint64_t offset, uint64_t length, bool exclusive, bool wait) {
    struct flock fl = Range(exclusive ? F_WRLCK : F_RDLCK, offset, length);
    while (::fcntl(m_fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
        if (errno == EINTR) continue;
        if (!wait && (errno == EAGAIN || errno == EACCES)) return false;
        Fail(errno);
    }
    return true;
}

void TOsFile::UnlockRange(uint64_t offset, uint64_t length) noexcept {
    struct flock fl = Range(F_UNLCK, offset, length);
    if (m_fd >= 0) ::fcntl(m_fd, F_OFD_SETLK, &fl);
}

bool TOsFile::RangeLockedByAnyone(uint64_t offset, uint64_t length) const {
    struct flock query = Range(F_WRLCK, offset, length);  // a write lock conflicts with every lock
    if (::fcntl(m_fd, F_OFD_GETLK, &query) != 0) Fail(errno);
    return query.l_type != F_UNLCK;
}

bool TOsFile::Replaced() const {
    struct stat opened {}, named {};
    if (::fstat(m_fd, &opened) != 0 || ::stat(m_path.c_str(), &named) != 0) return true;
    return opened.st_ino != named.st_ino || opened.st_dev != named.st_dev;
}

}  // namespace korvex
