#include "foundation/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/OsError.h"
#include "foundation/FileFaults.h"
#include "foundation/FileUtil.h"

namespace korvex {

namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
    throw EOsError(path, error, std::strerror(error));
}

}  // namespace

void RenameFile(const std::string& from, const std::string& to) {
    const bool kill = TFileFaults::Before(TFileOp::Rename, from);
    if (std::rename(from.c_str(), to.c_str()) != 0) Fail(from, errno);
    if (kill) TFileFaults::KillNow();
}

void SyncFolderOf(const std::string& path) {
    std::string dir = DirName(path);
    if (dir.empty()) dir = path.rfind('/', 0) == 0 ? "/" : ".";
    const bool kill = TFileFaults::Before(TFileOp::Sync, dir);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail(dir, errno);
    // EINVAL: a file system that cannot sync folders keeps its renames as well as it can.
    const int result = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    if (result != 0) Fail(dir, result);
    if (kill) TFileFaults::KillNow();
}

bool RemoveFile(const std::string& path) {
    if (::unlink(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    Fail(path, errno);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace korvex
