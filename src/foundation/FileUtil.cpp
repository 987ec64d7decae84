#include "foundation/FileUtil.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace korvex {

namespace {

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool HasLowerCase(const std::string& s) {
    for (unsigned char c : s)
        if (std::islower(c)) return true;
    return false;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace

std::optional<std::string> FindFileNoCase(const std::string& dir, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string exact = JoinPath(dir, name);
    if (fs::exists(exact, ec)) return exact;
    fs::directory_iterator it(dir.empty() ? std::string(".") : dir, ec);
    if (ec) return std::nullopt;
    for (const auto& entry : it) {
        const std::string candidate = entry.path().filename().string();
        if (EqualNoCase(candidate, name)) return JoinPath(dir, candidate);
    }
    return std::nullopt;
}

std::string CompanionPath(const std::string& path, const std::string& ext) {
    const std::string dir = DirName(path);
    const std::string stem = StemName(path);
    if (auto found = FindFileNoCase(dir, stem + ext)) return *found;
    std::string wanted = ext;
    const bool lower = HasLowerCase(Extension(path)) || (Extension(path).empty() && HasLowerCase(stem));
    for (auto& c : wanted)
        c = static_cast<char>(lower ? std::tolower(static_cast<unsigned char>(c))
                                    : std::toupper(static_cast<unsigned char>(c)));
    return JoinPath(dir, stem + wanted);
}

std::string DirName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StemName(const std::string& path) {
    const std::string base = BaseName(path);
    const auto dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

std::string Extension(const std::string& path) {
    const std::string base = BaseName(path);
    const auto dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot);
}

}  // namespace korvex
