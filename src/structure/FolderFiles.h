// Listing the table files of a folder by a file pattern such as "*.db". Patterns and names
// are matched without regard to ASCII letter case, as on the file systems tables come from.
#pragma once

#include <string>
#include <string_view>

#include "structure/DefinitionLines.h"

namespace korvex {

// Whether `name` matches `pattern` ("*" any run, "?" one character), ignoring ASCII case.
bool MatchesFilePattern(std::string_view name, std::string_view pattern);

// Appends the full paths of the files (not folders) in `folder` matching `pattern`, in name
// order. True when one was found. A missing folder finds nothing.
bool ListFolderFiles(const std::string& folder, std::string_view pattern, TStringList& files);

}  // namespace korvex
