// Reading the tag directory of a dBASE IV/7 production index (.mdx): each tag's name, key
// expression, key type and options. The B-tree pages are not read: orders are built from
// the table itself. Layout: docs/formats/dbase.md "Production index".
#pragma once

#include <string>
#include <vector>

namespace korvex {

struct TMdxTag {
    std::string Name;
    std::string Expression;
    char KeyType = 'C';  // 'C', 'N' or 'D'
    bool Unique = false;
    bool Descending = false;
};

// Throws EDBEngineError naming the file when it is missing or damaged.
std::vector<TMdxTag> ReadMdxTags(const std::string& path);

}  // namespace korvex
