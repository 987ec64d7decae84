#include "engine/TableSwap.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "engine/EngineError.h"
#include "engine/dbase/DBaseFormat.h"
#include "engine/paradox/ParadoxFormat.h"
#include "foundation/FileOps.h"
#include "foundation/FileSwap.h"
#include "foundation/FileUtil.h"
#include "foundation/OsError.h"
#include "foundation/OsFile.h"

namespace korvex {

namespace {

// The table's file opened and locked exclusively (flock, as the drivers' opens lock it).
TOsFile HoldExclusively(const std::string& path) {
    try {
        TOsFile file(path, TOsFile::TMode::Read);
        if (file.TryLock(true)) return file;
    } catch (const EOsError& e) {
        throw EDBEngineError(kErrWriteFailed, e.what());
    }
    throw EDBEngineError(kErrFileLocked, path + ": table is in use by another program");
}

// File names from case-insensitive file systems: ORDERS.PX is orders.px.
bool Among(const std::vector<std::string>& paths, const std::string& path) {
    const auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const std::string& p : paths)
        if (lower(p) == lower(path)) return true;
    return false;
}

}  // namespace

void RunTableSwap(TFileSwap& swap, const std::string& table) {
    try {
        swap.Run();
    } catch (const EOsError& e) {
        throw EDBEngineError(kErrWriteFailed, table + ": cannot put the new files in place: " + e.what());
    }
}

void ReplaceFileWith(const std::string& fresh, const std::string& path) {
    TFileSwap swap(path);
    swap.Replace(fresh, path);
    try {
        RunTableSwap(swap, path);
    } catch (...) {
        std::remove(fresh.c_str());
        throw;
    }
}

void PutFileInPlace(const std::string& fresh, const std::string& path, TFileSwap* into) {
    if (into) into->Replace(fresh, path);
    else ReplaceFileWith(fresh, path);
}

std::unique_ptr<TNewTableJournal> JournalNewTable(const std::string& path) {
    try {
        return std::make_unique<TNewTableJournal>(path);
    } catch (const EOsError& e) {
        throw EDBEngineError(kErrWriteFailed, "Cannot create " + path + ": " + e.what());
    }
}

void RecoverTableSwap(const std::string& tablePath, bool readOnly) {
    try {
        RecoverFileSwap(tablePath);
    } catch (const EOsError& e) {
        if (readOnly && (e.Errno() == EACCES || e.Errno() == EROFS || e.Errno() == EPERM)) return;
        throw EDBEngineError(kErrWriteFailed, tablePath + ": cannot finish an interrupted file swap: " + e.what());
    }
}

bool ReplaceTable(const std::string& tableType, const std::string& path, const std::string& newPath) {
    if (tableType == ParadoxTableFormat().TableType) ReplacePxTable(path, newPath);
    else if (tableType == DBaseTableFormat().TableType) ReplaceDBaseTable(path, newPath);
    else return false;
    return true;
}

void ReplaceTableFiles(const std::string& path, const std::vector<std::string>& oldFiles,
                       const std::string& newPath, const std::vector<std::string>& newFiles) {
    const TOsFile oldHeld = HoldExclusively(path);
    const TOsFile newHeld = HoldExclusively(newPath);
    TFileSwap swap(path);
    std::vector<std::string> targets;
    for (const std::string& file : newFiles)
        if (file != newPath) targets.push_back(CompanionPath(path, Extension(file)));
    try {
        for (const std::string& file : oldFiles) {
            if (file == path || Among(targets, file)) continue;
            RemoveFile(file + ".old");  // left by an earlier swap that was completed
            swap.Rename(file, file + ".old");
            swap.RemoveAfter(file + ".old");
        }
        for (const std::string& file : newFiles)
            if (file != newPath) swap.Replace(file, CompanionPath(path, Extension(file)));
    } catch (const EOsError& e) {
        throw EDBEngineError(kErrWriteFailed, path + ": cannot put the new files in place: " + e.what());
    }
    swap.Replace(newPath, path);
    RunTableSwap(swap, path);
}

}  // namespace korvex
