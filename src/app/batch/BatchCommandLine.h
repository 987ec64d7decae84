// The batch command line: option arguments make Korvex a batch tool that writes listings and
// exports to files without a window. Messages go to `err`, the usage text to `out`.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace korvex {

// True when the arguments ask for a batch run (any option argument before "--").
// `isPath` tells whether an argument names an existing file or folder: such an argument is a
// path even when it begins with "/".
bool IsBatchCommandLine(const std::vector<std::string>& args, bool (*isPath)(const std::string&));

// Runs the batch commands; returns the exit status (0 when every command succeeded).
int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korvex
