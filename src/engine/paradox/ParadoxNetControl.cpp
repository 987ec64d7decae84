#include "engine/paradox/ParadoxNetControl.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/EngineError.h"
#include "foundation/FileUtil.h"
#include "foundation/LittleEndian.h"
#include "foundation/OsError.h"
#include "foundation/OsFile.h"

namespace korvex {

namespace {

// docs/formats/paradox-locking.md, "PDOXUSRS.LCK" and "PDOXUSRS.NET".
constexpr uint8_t kLockSignature[4] = {0x23, 0x00, 0x00, 0x02};
constexpr size_t kLockNetDir = 0x6E;
constexpr size_t kLockNetDirEnd = 0xEE;
constexpr size_t kLockNetStamp = 0x10D;
constexpr uint16_t kNetFileVersion = 4;
constexpr size_t kNetStamp = 0x08;

std::vector<uint8_t> ReadHead(const std::string& path, size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> head(bytes);
    if (!in) return {};
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(bytes));
    head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}


// A folder as text that compares equal however it was written: "/" separators, no "." or
// ".." steps, no trailing separator, ASCII upper case (the folders come from case-insensitive
// file systems).
std::string ComparableDir(std::string dir) {
    std::replace(dir.begin(), dir.end(), '\\', '/');
    std::string text = std::filesystem::path(dir).lexically_normal().generic_string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string AbsoluteDir(const std::string& dir) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(dir.empty() ? std::string(".") : dir, ec);
    return ec ? dir : absolute.string();
}

// Whether the lock names the net file of `netFileDir`: the same identity, or the same folder.
bool SameNetFile(const TPxDirLock& lock, const std::string& netFileDir) {
    if (netFileDir.empty()) return false;
    if (const auto netFile = FindFileNoCase(netFileDir, kPxNetFileName)) {
        const auto stamp = ReadPxNetFileStamp(*netFile);
        if (stamp && *stamp == lock.NetFileStamp) return true;
    }
    return ComparableDir(lock.NetDir) == ComparableDir(AbsoluteDir(netFileDir));
}

std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

std::optional<TPxDirLock> ReadPxDirLock(const std::string& path) {
    const std::vector<uint8_t> head = ReadHead(path, kLockNetStamp + 4);
    if (head.size() < kLockNetStamp + 4 || !std::equal(std::begin(kLockSignature), std::end(kLockSignature), head.begin()))
        return std::nullopt;
    TPxDirLock lock;
    const auto dirBegin = head.begin() + kLockNetDir;
    const auto dirEnd = std::find(dirBegin, head.begin() + kLockNetDirEnd, uint8_t{0});
    lock.NetDir.assign(dirBegin, dirEnd);
    if (lock.NetDir.empty()) return std::nullopt;
    lock.NetFileStamp = GetLE32(head.data() + kLockNetStamp);
    return lock;
}

std::optional<uint32_t> ReadPxNetFileStamp(const std::string& path) {
    const std::vector<uint8_t> head = ReadHead(path, kNetStamp + 4);
    if (head.size() < kNetStamp + 4 || GetLE16(head.data()) != kNetFileVersion) return std::nullopt;
    return GetLE32(head.data() + kNetStamp);
}

std::optional<bool> PxFileLockedByAnyone(const std::string& path) {
    // Open-file-description locks see the locks of this process's other opens too.
    try {
        const TOsFile file(path, TOsFile::TMode::Read);
        return file.RangeLockedByAnyone(0, 0);  // to the end of the file and beyond
    } catch (const EOsError&) {
        return std::nullopt;
    }
}

void CheckPxNetControl(const std::string& tablePath, const std::string& netFileDir) {
    const std::string dir = DirName(tablePath);
    const auto lockPath = FindFileNoCase(dir, kPxDirLockName);
    if (!lockPath) return;
    const auto lock = ReadPxDirLock(*lockPath);
    if (!lock || SameNetFile(*lock, netFileDir)) return;
    // A lock file nobody holds is left over; when the file system cannot tell, it is taken
    // as left over too, so that such a folder never stays shut.
    if (PxFileLockedByAnyone(*lockPath) != true) return;
    const std::string ours = netFileDir.empty() ? std::string("none (the default)") : netFileDir;
    throw EDBEngineError(kErrNetFileConflict,
                         WithSlash(dir.empty() ? "." : dir) + ": the folder is controlled by another net file: " +
                             BaseName(*lockPath) + " names the net-control folder " + lock->NetDir +
                             ", this session's net-control folder is " + ours);
}

}  // namespace korvex
