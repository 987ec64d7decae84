/*
 * Fills the engine's function table for .dbf tables and carries out delete, rename and replace on
 * a table together with its companion files. Each of these starts from ExistingFiles, which puts
 * the table itself first and the companions after it. Delete and rename then test that nobody else
 * has the table open before they touch a file.
 */
#include "engine/dbase/DBaseFormat.h"

#include <cstdio>
#include <filesystem>

#include "engine/EngineError.h"
#include "engine/TableSwap.h"
#include "engine/dbase/DBaseCheck.h"
#include "engine/dbase/DBaseCreate.h"
#include "engine/dbase/DBaseFile.h"
#include "engine/dbase/DBaseTable.h"
#include "foundation/FileUtil.h"

namespace korvex {

namespace {

// Companions that share the table's stem (dbase.md "Companion files").
constexpr const char* kCompanionExts[] = {".dbt", ".fpt", ".mdx", ".cdx", ".ndx"};

// Callers rely on the order: front() is the table, the rest are companions. A missing table
// throws, a missing companion is just left out.
std::vector<std::string> ExistingFiles(const std::string& path) {
    const auto table = FindFileNoCase(DirName(path), BaseName(path));
    if (!table) throw EDBEngineError(kErrFileNotFound, "Table " + path + " does not exist");
    std::vector<std::string> files{*table};
    for (const char* ext : kCompanionExts)
        if (auto f = FindFileNoCase(DirName(path), StemName(path) + ext)) files.push_back(*f);
    return files;
}

// Throws when another open holds the table.
void CheckNotInUse(const std::string& table) {
    // The lock goes when `file` is destroyed on return, so this tests for other users at this
    // moment and holds nothing for the caller.
    TDBaseFile file(table, TDBaseFile::TMode::Read);
    file.Lock(true);
}

void DeleteTable(const std::string& path) {
    const auto files = ExistingFiles(path);
    CheckNotInUse(files.front());
    // The table goes first. The first failure stops the loop and leaves the files after it in
    // place.
    for (const auto& f : files)
        if (std::remove(f.c_str()) != 0)
            throw EDBEngineError(kErrWriteFailed, "Cannot delete " + f);
}

void RenameTable(const std::string& path, const std::string& newPath) {
    const auto files = ExistingFiles(path);
    // Tested before a file has moved. The lookup ignores case, so a name that differs from an
    // existing file only in case counts as taken.
    if (FindFileNoCase(DirName(newPath), BaseName(newPath)))
        throw EDBEngineError(kErrTableOpen, "Cannot rename " + path + ": " + newPath + " already exists");
    CheckNotInUse(files.front());
    const std::string dir = DirName(newPath);
    const std::string stem = StemName(newPath);
    for (size_t i = 0; i < files.size(); ++i) {
        // The table takes newPath as given; companions take its folder and stem but keep their own
        // extension: for old/Client.dbf a memo Cust.dbt becomes old/Client.dbt. With no folder the
        // slash is left out, or the target would lie in the root directory.
        const std::string target = i == 0 ? newPath : (dir.empty() ? "" : dir + "/") + stem + Extension(files[i]);
        std::error_code ec;
        std::filesystem::rename(files[i], target, ec);
        if (ec) throw EDBEngineError(kErrWriteFailed, "Cannot rename " + files[i] + ": " + ec.message());
    }
}

}  // namespace

void ReplaceDBaseTable(const std::string& path, const std::string& newPath) {
    // Both lists are gathered before the swap begins, so a missing table on either side throws
    // while both are still untouched.
    const auto files = ExistingFiles(path), newFiles = ExistingFiles(newPath);
    ReplaceTableFiles(files.front(), files, newFiles.front(), newFiles);
}

TTableFormat DBaseTableFormat() {
    TTableFormat f;
    f.TableType = "DBASE";
    f.DefaultExtension = ".dbf";
    f.Extensions = {".dbf"};
    f.Open = [](const std::string& path, const TOpenOptions& options) -> std::unique_ptr<TTableDriver> {
        return std::make_unique<TDBaseTable>(path, options);
    };
    f.Create = CreateDBaseTable;
    f.Delete = DeleteTable;
    f.Rename = RenameTable;
    f.Check = CheckDBaseTable;
    return f;
}

}  // namespace korvex
