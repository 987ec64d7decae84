// Helpers of the Paradox driver tests: scratch folders, fixture copies, and dumps of a table
// in one text form both from the engine and from pxlib (the independent reader).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/TableDriver.h"
#include "support/TempDir.h"

namespace korvex::test {

// The shared temporary folder, with Path() naming a file in it (the folder itself when empty).
class TScratchDir : public TTempDir {
public:
    std::string Path(const std::string& name = "") const { return File(name); }
};

std::string FixturePath(const std::string& relative);
// Copies the fixture's table file and every file of the same stem into dir; returns the copy
// of the table file.
std::string CopyFixture(const std::string& relative, const TScratchDir& dir);

// The pxdump text of a table ("" when pxlib is not available).
bool HavePxDump();
std::string PxDump(const std::string& path);
// The same, pxlib reaching the records through the table's primary index (.px).
std::string PxDumpThroughIndex(const std::string& path);
// pxlib writes an unkeyed table protected by the password: Id (Long), Name (Alpha 20), records
// i = 1..count named "Name i". Empty on success, else pxlib's complaint.
std::string PxCreateProtected(const std::string& path, const std::string& password, int count);
// A dump without its field lines, one column (-1: none) replaced by "*".
std::string MaskColumn(const std::string& dump, int column);
// The same text from the engine's driver, opened with the given session passwords.
std::string EngineDump(const std::string& path, const std::vector<std::string>& passwords = {});

std::string Hex(const std::string& bytes);

// Whole files as bytes, for tests that patch a copy by hand.
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

// A field definition for CreateTable.
TFieldDef Field(const char* name, TFieldType type, int size = 0);
// An index definition for CreateTable and AddIndex.
TIndexDef IndexDef(const char* name, const char* fields, TIndexOptions options = {});

// The table opened through the Paradox format, shared or exclusively.
std::unique_ptr<TTableDriver> OpenPx(const std::string& path, bool exclusive = false);
// Every record of the table in its current order.
std::vector<TRecord> AllRows(TTableDriver& table);
// The names of the files in the folder, sorted.
std::vector<std::string> Folder(const TScratchDir& dir);

// The integrity check's report of the table, one line per problem ("" when sound).
std::string CheckReport(const std::string& path);

}  // namespace korvex::test
