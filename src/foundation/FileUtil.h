// File helpers without Qt: case-insensitive lookup of companion files (tables come from
// case-insensitive file systems, so ORDERS.DB goes with orders.px) and path pieces.
#pragma once

#include <optional>
#include <string>

namespace korvex {

// The existing file in `dir` whose name equals `name` without regard to ASCII letter case;
// an exact match wins. nullopt when there is none.
std::optional<std::string> FindFileNoCase(const std::string& dir, const std::string& name);

// The path of `path` with its extension replaced by `ext` (".px"), matched without regard to
// case among existing files; when none exists, the name with `ext` in the case of the table's
// own extension (ORDERS.DB gives ORDERS.PX, orders.db gives orders.px).
std::string CompanionPath(const std::string& path, const std::string& ext);

std::string DirName(const std::string& path);    // "" for a bare name
std::string BaseName(const std::string& path);   // name with extension
std::string StemName(const std::string& path);   // name without extension
std::string Extension(const std::string& path);  // ".db", or "" when none

}  // namespace korvex
