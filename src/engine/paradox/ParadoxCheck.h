// The integrity check of a Paradox table: reads the table file and its companions (.px, .mb,
// .Xnn/.Ynn, .XGn/.YGn, .val) without changing anything and lists every problem found, one
// line each, naming the file. Progress goes to the thread's engine progress hook, which can
// abort the check (EAbort). Owns the files it opens for the duration of the call only.
#pragma once

#include <string>
#include <vector>

#include "engine/TableDriver.h"

namespace korvex {

// Empty when the table is sound. Throws EDBEngineError when the table file cannot be opened
// at all (missing, locked, encrypted without support) and EAbort when the hook stops it.
std::vector<std::string> CheckParadoxTable(const std::string& path, const TOpenOptions& options);

}  // namespace korvex
