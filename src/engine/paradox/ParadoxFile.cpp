#include "engine/paradox/ParadoxFile.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/EngineError.h"
#include "foundation/OsError.h"

namespace korvex {

namespace {

// The byte locked while a post is written (docs/formats/paradox.md, end of "Write order"):
// far beyond any real table, so it never overlaps a lock another program takes on records.
constexpr uint64_t kWriterLockOffset = 0x7FFFFFF0;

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

TOsFile::TMode LayerMode(TPxFile::TMode mode) {
    switch (mode) {
        case TPxFile::TMode::ReadOnly: return TOsFile::TMode::Read;
        case TPxFile::TMode::ReadWrite: return TOsFile::TMode::ReadWrite;
        case TPxFile::TMode::Create: return TOsFile::TMode::Create;
    }
    return TOsFile::TMode::Read;
}

uint16_t OpenErrorCode(int err) {
    if (err == ENOENT) return kErrFileNotFound;
    if (err == EEXIST) return kErrInvalidRequest;
    return err == EACCES || err == EROFS ? kErrReadOnly : kErrReadFailed;
}

std::string OpenProblem(const EOsError& e) {
    if (e.Errno() == ENOENT) return "file not found";
    if (e.Errno() == EEXIST) return "file already exists";
    return e.Reason();
}

}  // namespace

TPxFile::TPxFile(const std::string& path, TMode mode) : m_path(path) {
    try {
        m_file = TOsFile(path, LayerMode(mode));
    } catch (const EOsError& e) {
        Fail(OpenErrorCode(e.Errno()), OpenProblem(e));
    }
}

void TPxFile::Fail(uint16_t code, const std::string& problem) const {
    throw EDBEngineError(code, m_path + ": " + problem);
}

uint64_t TPxFile::Size() const {
    try {
        return m_file.Size();
    } catch (const EOsError& e) {
        Fail(kErrReadFailed, e.Reason());
    }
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
    if (!Writable()) Fail(kErrReadOnly, "table is open read-only");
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

void TPxFile::RawReadAt(uint64_t offset, void* buf, size_t n) const {
    size_t got = 0;
    try {
        got = m_file.ReadAt(offset, buf, n);
    } catch (const EOsError& e) {
        Fail(kErrReadFailed, e.Reason());
    }
    if (got != n) Fail(kErrCorruptFile, "file is truncated");
}

void TPxFile::RawWriteAt(uint64_t offset, const void* buf, size_t n) {
    if (!Writable()) Fail(kErrReadOnly, "table is open read-only");
    try {
        m_file.WriteAt(offset, buf, n);
    } catch (const EOsError& e) {
        Fail(kErrWriteFailed, e.Reason());
    }
}

void TPxFile::Truncate(uint64_t size) {
    try {
        m_file.Truncate(size);
    } catch (const EOsError& e) {
        Fail(kErrWriteFailed, e.Reason());
    }
}

// A failed sync means written data may not be on disk: reported like a failed write.
void TPxFile::Sync() {
    try {
        m_file.Sync();
    } catch (const EOsError& e) {
        Fail(kErrWriteFailed, e.Reason());
    }
}

bool TPxFile::TryLock(bool exclusive) {
    try {
        return m_file.TryLock(exclusive);
    } catch (const EOsError& e) {
        Fail(kErrFileLocked, e.Reason());
    }
}

void TPxFile::LockForWrite() {
    try {
        m_file.LockRange(kWriterLockOffset, 1, true, true);
    } catch (const EOsError& e) {
        Fail(kErrFileLocked, e.Reason());
    }
}

// A file system without byte-range locks (some network mounts) lets no writer of ours lock
// either: the read goes on without the lock, as reads did before readers took it.
void TPxFile::LockForRead() {
    try {
        m_file.LockRange(kWriterLockOffset, 1, false, true);
    } catch (const EOsError& e) {
        if (e.Errno() == ENOLCK || e.Errno() == EOPNOTSUPP) return;
        Fail(kErrFileLocked, e.Reason());
    }
}

void TPxFile::UnlockForWrite() { m_file.UnlockRange(kWriterLockOffset, 1); }

}  // namespace korvex
