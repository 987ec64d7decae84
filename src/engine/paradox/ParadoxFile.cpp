#include "engine/paradox/ParadoxFile.h"

#include <cerrno>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/EngineError.h"

namespace korvex {

namespace {

// The byte range locked while a post is written: far beyond any real table, so it never
// overlaps a lock another program takes on records.
constexpr off_t kWriterLockOffset = 0x7FFFFFF0;

struct flock WriterRange(short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kWriterLockOffset;
    fl.l_len = 1;
    return fl;
}

// The units covering [offset, offset + n), relative to the cipher's start.
struct TUnitSpan {
    uint64_t First = 0;  // file offset of the first unit
    size_t Size = 0;     // bytes of whole units
};

TUnitSpan UnitsCovering(const TPxCipher& c, uint64_t offset, size_t n) {
    const uint64_t unit = c.UnitSize();
    const uint64_t first = c.Start() + (offset - c.Start()) / unit * unit;
    const uint64_t end = c.Start() + (offset + n - c.Start() + unit - 1) / unit * unit;
    return {first, static_cast<size_t>(end - first)};
}

// FailWritesAfter, KillAfterWrites: writes still allowed, -1 for no limit.
int64_t g_writesLeft = -1;
bool g_killAtLimit = false;

void CountWrite(const TPxFile& file) {
    if (g_writesLeft == 0 && g_killAtLimit) ::raise(SIGKILL);
    if (g_writesLeft == 0) file.Fail(kErrWriteFailed, "write refused (simulated failure)");
    if (g_writesLeft > 0) --g_writesLeft;
}

}  // namespace

void TPxFile::FailWritesAfter(int64_t writes) {
    g_writesLeft = writes;
    g_killAtLimit = false;
}

void TPxFile::KillAfterWrites(int64_t writes) {
    g_writesLeft = writes;
    g_killAtLimit = true;
}

TPxFile::TPxFile(const std::string& path, TMode mode) : m_path(path) {
    int flags = O_RDONLY;
    if (mode == TMode::ReadWrite) flags = O_RDWR;
    if (mode == TMode::Create) flags = O_RDWR | O_CREAT | O_EXCL;
    m_fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        const int err = errno;
        if (err == ENOENT) Fail(kErrFileNotFound, "file not found");
        if (err == EEXIST) Fail(kErrInvalidRequest, "file already exists");
        Fail(err == EACCES || err == EROFS ? kErrReadOnly : kErrReadFailed, std::strerror(err));
    }
    m_writable = mode != TMode::ReadOnly;
}

TPxFile::~TPxFile() { Close(); }

TPxFile::TPxFile(TPxFile&& other) noexcept
    : m_fd(other.m_fd), m_writable(other.m_writable), m_path(std::move(other.m_path)), m_cipher(other.m_cipher) {
    other.m_fd = -1;
}

TPxFile& TPxFile::operator=(TPxFile&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_writable = other.m_writable;
        m_path = std::move(other.m_path);
        m_cipher = other.m_cipher;
        other.m_fd = -1;
    }
    return *this;
}

void TPxFile::Close() noexcept {
    DropView();
    if (m_fd >= 0) ::close(m_fd);  // closing releases the flock too
    m_fd = -1;
}

void TPxFile::Fail(uint16_t code, const std::string& problem) const {
    throw EDBEngineError(code, m_path + ": " + problem);
}

uint64_t TPxFile::Size() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) Fail(kErrReadFailed, std::strerror(errno));
    return static_cast<uint64_t>(st.st_size);
}

void TPxFile::ReadAt(uint64_t offset, void* buf, size_t n) const {
    auto* p = static_cast<uint8_t*>(buf);
    const uint64_t start = m_cipher.Start();
    if (!m_cipher.Active() || offset + n <= start) return RawReadAt(offset, p, n);
    const size_t plain = offset < start ? static_cast<size_t>(start - offset) : 0;
    RawReadAt(offset, p, plain);
    CipherReadAt(offset + plain, p + plain, n - plain);
}

void TPxFile::WriteAt(uint64_t offset, const void* buf, size_t n) {
    const auto* p = static_cast<const uint8_t*>(buf);
    const uint64_t start = m_cipher.Start();
    if (!m_cipher.Active() || offset + n <= start) return RawWriteAt(offset, p, n);
    const size_t plain = offset < start ? static_cast<size_t>(start - offset) : 0;
    RawWriteAt(offset, p, plain);
    CipherWriteAt(offset + plain, p + plain, n - plain);
}

void TPxFile::CipherReadAt(uint64_t offset, uint8_t* buf, size_t n) const {
    const TUnitSpan span = UnitsCovering(m_cipher, offset, n);
    std::vector<uint8_t> units(span.Size);
    RawReadAt(span.First, units.data(), units.size());
    m_cipher.Decrypt(span.First, units.data(), units.size());
    std::memcpy(buf, units.data() + (offset - span.First), n);
}

// Units not yet in the file (a block being added) start as zeros.
void TPxFile::CipherWriteAt(uint64_t offset, const uint8_t* buf, size_t n) {
    if (!m_writable) Fail(kErrReadOnly, "table is open read-only");
    const TUnitSpan span = UnitsCovering(m_cipher, offset, n);
    std::vector<uint8_t> units(span.Size, 0);
    const uint64_t size = Size();
    if (size > span.First) {
        const size_t have = static_cast<size_t>(std::min<uint64_t>(size - span.First, span.Size));
        const size_t whole = have / m_cipher.UnitSize() * m_cipher.UnitSize();
        RawReadAt(span.First, units.data(), whole);
        m_cipher.Decrypt(span.First, units.data(), whole);
    }
    std::memcpy(units.data() + (offset - span.First), buf, n);
    m_cipher.Encrypt(span.First, units.data(), units.size());
    RawWriteAt(span.First, units.data(), units.size());
}

void TPxFile::DropView() const noexcept {
    if (m_view) ::munmap(const_cast<uint8_t*>(m_view), static_cast<size_t>(m_viewSize));
    m_view = nullptr;
    m_viewSize = 0;
}

bool TPxFile::ReadFromView(uint64_t offset, void* buf, size_t n) const {
    if (!m_mapReads || m_writable || m_fd < 0) return false;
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

void TPxFile::RawReadAt(uint64_t offset, void* buf, size_t n) const {
    if (ReadFromView(offset, buf, n)) return;
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t got = ::pread(m_fd, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail(kErrReadFailed, std::strerror(errno));
        if (got == 0) Fail(kErrCorruptFile, "file is truncated");
        p += got;
        n -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
}

void TPxFile::RawWriteAt(uint64_t offset, const void* buf, size_t n) {
    if (!m_writable) Fail(kErrReadOnly, "table is open read-only");
    CountWrite(*this);
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t put = ::pwrite(m_fd, p, n, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) Fail(kErrWriteFailed, std::strerror(errno));
        p += put;
        n -= static_cast<size_t>(put);
        offset += static_cast<uint64_t>(put);
    }
}

void TPxFile::Truncate(uint64_t size) {
    CountWrite(*this);
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) Fail(kErrWriteFailed, std::strerror(errno));
}

// A failed sync means written data may not be on disk: reported like a failed write.
void TPxFile::Sync() {
    if (m_writable && ::fdatasync(m_fd) != 0 && errno != EINVAL) Fail(kErrWriteFailed, std::strerror(errno));
}

bool TPxFile::TryLock(bool exclusive) {
    while (::flock(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        Fail(kErrFileLocked, std::strerror(errno));
    }
    return true;
}

void TPxFile::LockForWrite() {
    struct flock fl = WriterRange(F_WRLCK);
    while (::fcntl(m_fd, F_SETLKW, &fl) != 0) {
        if (errno != EINTR) Fail(kErrFileLocked, std::strerror(errno));
    }
}

void TPxFile::UnlockForWrite() {
    struct flock fl = WriterRange(F_UNLCK);
    ::fcntl(m_fd, F_SETLK, &fl);
}

}  // namespace korvex
