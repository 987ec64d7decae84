// Scratch files of the file-reader fuzz targets: each target writes its input into files in
// a folder of its own process, named after the target.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace korvex::fuzz {

// Creates korvex-<name>-<pid> in /dev/shm (in memory, so that the syncs of flushes cost
// nothing), or in /tmp where there is no /dev/shm, and returns its path.
inline std::string MakeScratchDir(const std::string& name) {
    struct stat shm {};
    const std::string base = ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "/tmp";
    std::string dir = base + "/korvex-" + name + "-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

// Writes the bytes as the whole file at `path`, replacing what was there.
inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace korvex::fuzz
