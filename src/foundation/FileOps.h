// File-system operations on paths for the file layer (OsFile.h): renames and removals that
// pass through the test double (FileFaults.h), and the sync of a folder, which makes the
// renames and creations in it durable. Failures throw EOsError naming the path.
#pragma once

#include <string>

namespace korvex {

// Renames `from` to `to`, replacing a file of that name in one step.
void RenameFile(const std::string& from, const std::string& to);
// Syncs the folder holding `path` ("" or a bare name: the current folder).
void SyncFolderOf(const std::string& path);
// Removes a file; false when there was none. Other failures throw.
bool RemoveFile(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace korvex
