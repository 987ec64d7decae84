// The engine's side of file swaps (docs/formats/file-swap.md): running a TFileSwap with its
// failures reported as engine errors, finishing before an open what a dead process left of a
// swap, and putting one table's files in place of another's (a restructure's last step).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace korvex {

class TFileSwap;
class TNewTableJournal;

// Runs the swap; a failure throws EDBEngineError (kErrWriteFailed) naming `table`, the files
// then being as before the swap.
void RunTableSwap(TFileSwap& swap, const std::string& table);

// One file written anew (an index) takes the place of `path`: synced, renamed over the old
// file, the folder synced. On a failure the new file is removed and the old one stays.
void ReplaceFileWith(const std::string& fresh, const std::string& path);
// The same, or with `into` given, `fresh` joins that swap (of more files) in place of `path`.
void PutFileInPlace(const std::string& fresh, const std::string& path, TFileSwap* into);

// The journal that keeps a table being made whole or not there (TNewTableJournal); a failure
// to write it throws EDBEngineError (kErrWriteFailed) naming the table.
std::unique_ptr<TNewTableJournal> JournalNewTable(const std::string& path);

// Completes or rolls back a swap a dead process left beside the table. A table opened
// read-only on a medium that cannot be written is left as it is.
void RecoverTableSwap(const std::string& tablePath, bool readOnly);

// The table at `newPath` (a restructure's work table) takes the place of the table at `path`,
// both of the format `tableType` ("PARADOX", "DBASE"), in one swap (ReplaceTableFiles). False
// for a format that keeps its tables elsewhere than in files: nothing was done.
bool ReplaceTable(const std::string& tableType, const std::string& path, const std::string& newPath);

// The table at `newPath` takes the place of the table at `path`, in one swap: each of
// `newFiles` (that table's file and companions) takes the name the table's own companion of
// its kind has, every file of `oldFiles` (the table's) goes, the table file is renamed last.
// Both tables are held exclusively throughout; kErrFileLocked when another open has either.
void ReplaceTableFiles(const std::string& path, const std::vector<std::string>& oldFiles,
                       const std::string& newPath, const std::vector<std::string>& newFiles);

}  // namespace korvex
