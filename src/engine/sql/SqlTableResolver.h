// TSqlTableResolver: where the tables named in a query live. The query's database is a folder
// or an alias; a table is named as users of these tables write it: "orders.db", orders
// (Paradox first, then dBASE), ORDERS.DBF, a path, or :ALIAS:orders. Files are matched without
// regard to letter case. Holds no open files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/TableDriver.h"
#include "engine/TableFormat.h"

namespace korvex {

// The folder an alias stands for, or nullopt for an unknown alias.
using TAliasLookup = std::function<std::optional<std::string>(const std::string& alias)>;

struct TSqlTableLocation {
    std::string Path;
    const TTableFormat* Format = nullptr;
};

class TSqlTableResolver {
public:
    // `database`: a folder, an alias, or "" for the current folder. Throws EDBEngineError
    // (kErrFileNotFound) when it is neither an existing folder nor a known alias.
    TSqlTableResolver(const std::string& database, std::vector<TTableFormat> formats,
                      TAliasLookup aliases = {});

    const std::string& Folder() const { return m_folder; }
    const std::vector<TTableFormat>& Formats() const { return m_formats; }

    // An existing table of that name; nullopt when there is none.
    std::optional<TSqlTableLocation> Find(const std::string& name) const;
    // Where a table of that name is created: its extension chooses the format, none means
    // the first format with its default extension.
    TSqlTableLocation Target(const std::string& name) const;

    // Opening options for the tables (passwords, net-control folder).
    TOpenOptions OpenOptions;

private:
    // Splits :ALIAS:name and paths into the folder and the file name.
    std::pair<std::string, std::string> Split(const std::string& name) const;
    const TTableFormat* FormatOfExtension(const std::string& fileName) const;

    std::string m_folder;
    std::vector<TTableFormat> m_formats;
    TAliasLookup m_aliases;
};

}  // namespace korvex
