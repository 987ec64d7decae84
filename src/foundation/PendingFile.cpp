#include "foundation/PendingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "foundation/Errors.h"

namespace korvex {

namespace {

namespace fs = std::filesystem;

// Tries this many names before giving up; another file of the same name is a leftover or
// another writer's.
constexpr int kNameAttempts = 100;

[[noreturn]] void Fail(const std::string& what, const std::string& target, const std::error_code& ec) {
    throw EFileError("Cannot " + what + " " + target + ": " + ec.message());
}

// The file the writes replace: a symbolic link's destination, so the link stays.
std::string ResolvedTarget(const std::string& target) {
    std::error_code ec;
    if (!fs::is_symlink(target, ec)) return target;
    const fs::path real = fs::weakly_canonical(target, ec);
    return ec ? target : real.string();
}

// A new, empty file beside `target`, created exclusively.
std::string CreateBeside(const std::string& target) {
    const fs::path path(target);
    static int counter = 0;
    for (int i = 0; i < kNameAttempts; ++i) {
        const fs::path candidate = path.parent_path() /
            ("." + path.filename().string() + "." + std::to_string(getpid()) + "-" +
             std::to_string(++counter) + ".tmp");
        if (std::FILE* f = std::fopen(candidate.string().c_str(), "wbx")) {
            std::fclose(f);
            return candidate.string();
        }
        if (errno != EEXIST) Fail("write", target, std::error_code(errno, std::generic_category()));
    }
    Fail("write", target, std::make_error_code(std::errc::file_exists));
}

}  // namespace

TPendingFile::TPendingFile(const std::string& target, bool keepContent)
    : m_target(ResolvedTarget(target)), m_path(CreateBeside(m_target)) {
    std::error_code ec;
    if (keepContent && fs::exists(m_target, ec)) {
        fs::copy_file(m_target, m_path, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            fs::remove(m_path, ec);
            Fail("read", m_target, ec);
        }
    }
}

TPendingFile::~TPendingFile() {
    if (m_committed) return;
    std::error_code ec;
    fs::remove(m_path, ec);
}

void TPendingFile::Commit() {
    std::error_code ec;
    const fs::file_status old = fs::status(m_target, ec);
    if (!ec && fs::exists(old)) fs::permissions(m_path, old.permissions(), ec);
    fs::rename(m_path, m_target, ec);
    if (ec) Fail("replace", m_target, ec);
    m_committed = true;
}

}  // namespace korvex
