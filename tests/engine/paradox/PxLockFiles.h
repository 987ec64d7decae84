// Lock and net files of other programs, built by hand after docs/formats/paradox-locking.md,
// and a holder that keeps a lock on a file the way a live program keeps its directory lock
// file. Header only: the app tests use it too.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "foundation/LittleEndian.h"

namespace korvex::test {

// A PDOXUSRS.LCK of a folder whose users share the net file of `netDir` (stamp `stamp`), with
// an empty table list.
inline std::string PxDirLockBytes(const std::string& netDir, uint32_t stamp) {
    std::string bytes(0x800, '\0');
    bytes[0] = 0x23;
    bytes[3] = 0x02;
    const std::string notice = "a newer file format.";
    bytes.replace(0x0C, notice.size(), notice);
    bytes.replace(0x6E, netDir.size(), netDir);
    bytes[0xEE] = 3;
    bytes[0xF0] = 3;
    bytes[0x10A] = 0x14;
    PutLE32(bytes, 0x10D, stamp);
    return bytes;
}

// A PDOXUSRS.NET with that identity and one user.
inline std::string PxNetFileBytes(uint32_t stamp) {
    std::string bytes(13030, '\0');
    bytes[0] = 4;
    bytes[2] = 1;
    bytes[4] = 1;
    PutLE32(bytes, 0x08, stamp);
    bytes.replace(0x0E, 5, "guest");
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Holds a write lock on a few bytes of a file until destroyed, as a program using the folder
// does. An open-file-description lock, so that checks made by this same process see it.
class TLiveLock {
public:
    explicit TLiveLock(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x400;
        lock.l_len = 16;
        m_held = m_fd >= 0 && ::fcntl(m_fd, F_OFD_SETLK, &lock) == 0;
    }
    ~TLiveLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    TLiveLock(const TLiveLock&) = delete;
    TLiveLock& operator=(const TLiveLock&) = delete;
    bool Held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

}  // namespace korvex::test
