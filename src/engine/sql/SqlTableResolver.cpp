#include "engine/sql/SqlTableResolver.h"

#include <filesystem>
#include <system_error>

#include "engine/EngineError.h"
#include "foundation/FileSwap.h"
#include "foundation/FileUtil.h"

namespace korvex {

namespace fs = std::filesystem;

namespace {

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

}  // namespace

TSqlTableResolver::TSqlTableResolver(const std::string& database, std::vector<TTableFormat> formats,
                                     TAliasLookup aliases)
    : m_formats(std::move(formats)), m_aliases(std::move(aliases)) {
    if (database.empty()) {
        m_folder = fs::current_path().string();
    } else if (IsFolder(database)) {
        m_folder = database;
    } else if (auto path = m_aliases ? m_aliases(database) : std::nullopt) {
        m_folder = *path;
    } else {
        throw EDBEngineError(kErrFileNotFound, "Unknown database: " + database +
                                                   " is neither a folder nor an alias");
    }
    RecoverFolderSwaps(m_folder);  // what dead writers left of file swaps, before any table is read
}

std::pair<std::string, std::string> TSqlTableResolver::Split(const std::string& name) const {
    if (name.size() > 1 && name[0] == ':') {
        const size_t second = name.find(':', 1);
        if (second != std::string::npos) {
            const std::string alias = name.substr(1, second - 1);
            auto path = m_aliases ? m_aliases(alias) : std::nullopt;
            if (!path) throw EDBEngineError(kErrFileNotFound, "Unknown alias: " + alias);
            return {*path, name.substr(second + 1)};
        }
    }
    fs::path p(name);
    if (!p.has_parent_path()) return {m_folder, name};
    if (p.is_relative()) p = fs::path(m_folder) / p;
    return {p.parent_path().string(), p.filename().string()};
}

const TTableFormat* TSqlTableResolver::FormatOfExtension(const std::string& fileName) const {
    const std::string ext = LowerAscii(Extension(fileName));
    if (ext.empty()) return nullptr;
    for (const auto& f : m_formats)
        for (const auto& e : f.Extensions)
            if (e == ext) return &f;
    return nullptr;
}

std::optional<TSqlTableLocation> TSqlTableResolver::Find(const std::string& name) const {
    const auto [folder, file] = Split(name);
    if (file.empty() || !IsFolder(folder)) return std::nullopt;
    if (const TTableFormat* f = FormatOfExtension(file)) {
        if (auto found = FindFileNoCase(folder, file)) return TSqlTableLocation{*found, f};
        return std::nullopt;
    }
    for (const auto& f : m_formats)
        for (const auto& e : f.Extensions)
            if (auto found = FindFileNoCase(folder, file + e)) return TSqlTableLocation{*found, &f};
    return std::nullopt;
}

TSqlTableLocation TSqlTableResolver::Target(const std::string& name) const {
    if (m_formats.empty()) throw EDBEngineError(kErrNotSupported, "No table formats are available");
    const auto [folder, file] = Split(name);
    if (const TTableFormat* f = FormatOfExtension(file))
        return {(fs::path(folder) / file).string(), f};
    const TTableFormat& f = m_formats.front();
    return {(fs::path(folder) / (file + f.DefaultExtension)).string(), &f};
}

}  // namespace korvex
