#include "structure/IndexFiles.h"

#include <filesystem>
#include <system_error>

#include "foundation/Errors.h"
#include "foundation/FileUtil.h"
#include "structure/DefinitionLines.h"

namespace korvex {

bool IsIndexFileExtension(std::string_view extension) {
    if (SameAsciiNoCase(extension, ".px")) return true;
    if (extension.size() != 4 || extension[0] != '.') return false;
    const char c = extension[1];
    return c == 'x' || c == 'X' || c == 'y' || c == 'Y';
}

void DeleteIndexFiles(const std::string& folder, const std::string& tableFileName) {
    namespace fs = std::filesystem;
    if (tableFileName.empty()) return;
    const std::string stem = StemName(tableFileName);
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    if (ec) return;
    for (const auto& entry : it) {
        std::error_code typeEc;
        if (!entry.is_regular_file(typeEc)) continue;
        const std::string name = entry.path().filename().string();
        if (!SameAsciiNoCase(StemName(name), stem) || !IsIndexFileExtension(Extension(name))) continue;
        std::error_code removeEc;
        if (!fs::remove(entry.path(), removeEc) || removeEc)
            throw Exception("Cannot delete index file " + entry.path().string() +
                            (removeEc ? ": " + removeEc.message() : std::string()));
    }
}

std::string TableFileExtension(std::string_view tableType, std::string_view tableName) {
    if (SameAsciiNoCase(tableType, "PARADOX")) return ".db";
    if (SameAsciiNoCase(tableType, "DBASE")) return ".dbf";
    std::string ext = Extension(std::string(tableName));
    return (ext.empty() || ext == ".") ? ".db" : ext;
}

void SetTableFileExtension(std::string& path, std::string_view tableType,
                           std::string_view tableName) {
    const std::string wanted = TableFileExtension(tableType, tableName);
    const std::string current = Extension(path);
    if (SameAsciiNoCase(current, wanted)) return;
    path = path.substr(0, path.size() - current.size()) + wanted;
}

}  // namespace korvex
