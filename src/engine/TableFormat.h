// TTableFormat: what a table driver offers the engine besides open tables: which files it
// handles and how to create, delete and rename a table with all its companion files. Each
// driver exposes one through a function (ParadoxTableFormat(), DBaseTableFormat()), and
// TableFormats() lists the built-in ones in the order name lookup tries them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/TableDriver.h"

namespace korvex {

struct TTableFormat {
    std::string TableType;                // "PARADOX", "DBASE"
    std::string DefaultExtension;         // ".db", ".dbf"
    std::vector<std::string> Extensions;  // lower case, with the dot
    std::function<std::unique_ptr<TTableDriver>(const std::string& path, const TOpenOptions&)> Open;
    std::function<void(const std::string& path, const std::vector<TFieldDef>&,
                       const std::vector<TIndexDef>&, const TCreateTableOptions&)>
        Create;
    // Removes the table file and every companion (blobs, indexes, validity, locks).
    std::function<void(const std::string& path)> Delete;
    // Renames the table file and every companion to the new path's stem.
    std::function<void(const std::string& path, const std::string& newPath)> Rename;
    // Throws when Rename would refuse the table for what its files say (a partner table that
    // names it), so a caller can ask before work that ends in a rename. Unset: never refused.
    std::function<void(const std::string& path)> CheckRename;
    // Whether a table exists at the path; when unset, whether the file exists on disk (its
    // name matched without regard to case). Formats that keep tables elsewhere set it.
    std::function<bool(const std::string& path)> Exists;
    // Throws when a session bound to the net-control folder `netFileDir` ("" = none) may not
    // change the folder of the table at `path`: other programs control it through another
    // net file. Open checks it itself; create, delete and rename of a session's table ask
    // here first. Unset when the format knows no network control.
    std::function<void(const std::string& path, const std::string& netFileDir)> CheckNetControl;
    // Reads the table and its companion files without changing them and lists every problem
    // found, one line of text each; empty when the table is sound. Unset when the format has
    // no check. Long checks report progress and stop on an abort through the hook.
    std::function<std::vector<std::string>(const std::string& path, const TOpenOptions&)> Check;
};

// The built-in formats, Paradox first. Defined in TableFormats.cpp.
const std::vector<TTableFormat>& TableFormats();
// The format for a table type ("PARADOX", "DBASE", case-insensitive) or a file extension;
// nullptr when none handles it.
const TTableFormat* FindTableFormat(const std::string& tableTypeOrExtension);

}  // namespace korvex
