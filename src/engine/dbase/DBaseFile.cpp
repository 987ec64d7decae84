#include "engine/dbase/DBaseFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "engine/EngineError.h"

namespace korvex {

namespace {

std::string OsError() { return std::strerror(errno); }

// FailWritesAfter, KillAfterWrites: writes still allowed, -1 for no limit.
int64_t g_writesLeft = -1;
bool g_killAtLimit = false;

void CountWrite(const std::string& path) {
    if (g_writesLeft == 0 && g_killAtLimit) ::raise(SIGKILL);
    if (g_writesLeft == 0) throw EDBEngineError(kErrWriteFailed, "Cannot write " + path + ": write refused (simulated failure)");
    if (g_writesLeft > 0) --g_writesLeft;
}

}  // namespace

void TDBaseFile::FailWritesAfter(int64_t writes) {
    g_writesLeft = writes;
    g_killAtLimit = false;
}

void TDBaseFile::KillAfterWrites(int64_t writes) {
    g_writesLeft = writes;
    g_killAtLimit = true;
}

TDBaseFile::TDBaseFile(const std::string& path, TMode mode) : m_path(path) {
    int flags = O_RDONLY;
    if (mode == TMode::ReadWrite) flags = O_RDWR;
    if (mode == TMode::Create) flags = O_RDWR | O_CREAT | O_EXCL;
    m_fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        const uint16_t code = errno == ENOENT ? kErrFileNotFound : kErrReadFailed;
        throw EDBEngineError(code, "Cannot open " + path + ": " + OsError());
    }
    m_writable = mode != TMode::Read;
}

TDBaseFile::~TDBaseFile() {
    if (m_fd >= 0) ::close(m_fd);
}

bool TDBaseFile::Replaced() const {
    struct stat opened {}, named {};
    if (::fstat(m_fd, &opened) != 0 || ::stat(m_path.c_str(), &named) != 0) return true;
    return opened.st_ino != named.st_ino || opened.st_dev != named.st_dev;
}

void TDBaseFile::Lock(bool exclusive) {
    // flock locks belong to the open file, so two opens in one process conflict as two
    // processes do.
    if (::flock(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            throw EDBEngineError(kErrFileLocked, "Table " + m_path + " is in use" +
                                                     (exclusive ? "" : " exclusively") +
                                                     " by another user or program");
        throw EDBEngineError(kErrFileLocked, "Cannot lock " + m_path + ": " + OsError());
    }
}

namespace {

// The byte the append lock covers: the record count at offset 4 (dbase.md "Locking").
bool CountLock(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 4;
    fl.l_len = 1;
    while (::fcntl(fd, F_SETLKW, &fl) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

void TDBaseFile::LockCount() {
    if (!CountLock(m_fd, F_WRLCK))
        throw EDBEngineError(kErrFileLocked, "Cannot lock " + m_path + ": " + OsError());
}

void TDBaseFile::UnlockCount() { CountLock(m_fd, F_UNLCK); }

size_t TDBaseFile::ReadSome(uint64_t offset, char* buf, size_t n) const {
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(m_fd, buf + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw EDBEngineError(kErrReadFailed, "Cannot read " + m_path + ": " + OsError());
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

void TDBaseFile::ReadAt(uint64_t offset, char* buf, size_t n) const {
    if (ReadSome(offset, buf, n) != n)
        throw EDBEngineError(kErrReadFailed, "Cannot read " + m_path + ": unexpected end of file at " +
                                                 std::to_string(offset));
}

void TDBaseFile::WriteAt(uint64_t offset, const char* buf, size_t n) {
    CountWrite(m_path);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pwrite(m_fd, buf + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw EDBEngineError(kErrWriteFailed, "Cannot write " + m_path + ": " + OsError());
        }
        done += static_cast<size_t>(r);
    }
}

uint64_t TDBaseFile::Size() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        throw EDBEngineError(kErrReadFailed, "Cannot read " + m_path + ": " + OsError());
    return static_cast<uint64_t>(st.st_size);
}

void TDBaseFile::Truncate(uint64_t size) {
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0)
        throw EDBEngineError(kErrWriteFailed, "Cannot write " + m_path + ": " + OsError());
}

}  // namespace korvex
