/*
 * Passes the reads, writes, locks and size changes of one open file to the file layer, and
 * rethrows an EOsError caught here as an EDBEngineError whose code tells what kind of operation
 * failed. ReadAt is built on ReadSome, so a short read becomes an error in one place. Lock covers
 * the whole file, while LockCount and UnlockCount form a pair around one byte and are taken
 * separately from it.
 */
#include "engine/dbase/DBaseFile.h"

#include <cerrno>

#include "engine/EngineError.h"
#include "foundation/OsError.h"

namespace korvex {

namespace {

// The byte the append lock covers: the record count at offset 4 (dbase.md "Locking").
constexpr uint64_t kCountLockOffset = 4;

TOsFile::TMode LayerMode(TDBaseFile::TMode mode) {
    switch (mode) {
        case TDBaseFile::TMode::Read: return TOsFile::TMode::Read;
        case TDBaseFile::TMode::ReadWrite: return TOsFile::TMode::ReadWrite;
        case TDBaseFile::TMode::Create: return TOsFile::TMode::Create;
    }
    // Reached only by a value outside the enum; opening for reading is then the mode that changes
    // nothing.
    return TOsFile::TMode::Read;
}

// Being noreturn, it lets functions such as ReadSome and Size end in a catch block without
// returning a value.
[[noreturn]] void Fail(uint16_t code, const std::string& what, const EOsError& e) {
    throw EDBEngineError(code, what + " " + e.Path() + ": " + e.Reason());
}

}  // namespace

TDBaseFile::TDBaseFile(const std::string& path, TMode mode) : m_path(path) {
    try {
        m_file = TOsFile(path, LayerMode(mode));
    } catch (const EOsError& e) {
        // Only ENOENT counts as a missing file. Other failures, a denied permission for example,
        // come out as kErrReadFailed in whatever mode the file was opened.
        Fail(e.Errno() == ENOENT ? kErrFileNotFound : kErrReadFailed, "Cannot open", e);
    }
}

bool TDBaseFile::Replaced() const { return m_file.Replaced(); }

void TDBaseFile::Lock(bool exclusive) {
    // flock locks belong to the open file, so two opens in one process conflict as two
    // processes do.
    bool taken = false;
    try {
        taken = m_file.TryLock(exclusive);
    } catch (const EOsError& e) {
        Fail(kErrFileLocked, "Cannot lock", e);
    }
    // A conflict is a false result, not an exception. When a shared lock is refused, the other
    // holder must have an exclusive one, hence the longer message.
    if (!taken)
        throw EDBEngineError(kErrFileLocked, "Table " + m_path + " is in use" +
                                                 (exclusive ? "" : " exclusively") +
                                                 " by another user or program");
}

void TDBaseFile::LockCount() {
    try {
        m_file.LockRange(kCountLockOffset, 1, true, true);
    } catch (const EOsError& e) {
        Fail(kErrFileLocked, "Cannot lock", e);
    }
}

void TDBaseFile::UnlockCount() { m_file.UnlockRange(kCountLockOffset, 1); }

size_t TDBaseFile::ReadSome(uint64_t offset, char* buf, size_t n) const {
    try {
        return m_file.ReadAt(offset, buf, n);
    } catch (const EOsError& e) {
        Fail(kErrReadFailed, "Cannot read", e);
    }
}

void TDBaseFile::ReadAt(uint64_t offset, char* buf, size_t n) const {
    // The message gives the offset where the read began, not where the file ended: 32 bytes asked
    // at offset 100 of a 110-byte file get 10 and report 100.
    if (ReadSome(offset, buf, n) != n)
        throw EDBEngineError(kErrReadFailed, "Cannot read " + m_path + ": unexpected end of file at " +
                                                 std::to_string(offset));
}

void TDBaseFile::WriteAt(uint64_t offset, const char* buf, size_t n) {
    try {
        m_file.WriteAt(offset, buf, n);
    } catch (const EOsError& e) {
        Fail(kErrWriteFailed, "Cannot write", e);
    }
}

uint64_t TDBaseFile::Size() const {
    try {
        return m_file.Size();
    } catch (const EOsError& e) {
        Fail(kErrReadFailed, "Cannot read", e);
    }
}

void TDBaseFile::Truncate(uint64_t size) {
    try {
        m_file.Truncate(size);
    } catch (const EOsError& e) {
        Fail(kErrWriteFailed, "Cannot write", e);
    }
}

void TDBaseFile::Sync() {
    try {
        m_file.Sync();
    } catch (const EOsError& e) {
        Fail(kErrWriteFailed, "Cannot write", e);
    }
}

}  // namespace korvex
