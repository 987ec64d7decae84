// EOsError: a call into the operating system on a file failed. `Errno` is its error number
// (ENOSPC for a full disk), `Reason` the system's words for it; the message is "path: reason".
// Thrown by the file layer (OsFile.h, FileOps.h, FileFaults.h).
#pragma once

#include <string>

#include "foundation/Errors.h"

namespace korvex {

class EOsError : public EFileError {
public:
    EOsError(const std::string& path, int error, const std::string& reason)
        : EFileError(path + ": " + reason), m_path(path), m_errno(error), m_reason(reason) {}
    const std::string& Path() const { return m_path; }
    int Errno() const { return m_errno; }
    const std::string& Reason() const { return m_reason; }

private:
    std::string m_path;
    int m_errno;
    std::string m_reason;
};

}  // namespace korvex
