// Cross-checks read our files with independent readers (pxlib, python3-dbfread, DBD::XBase).
// Where a reader is missing, a developer's run skips its checks; a CI run (CI set in the
// environment) fails instead, so a missing install step cannot pass for a green run.
#pragma once

#include <string>

namespace korvex::test {

// True when the reader is installed. When it is not: records a test failure under CI, and
// answers false either way (the caller then skips its check).
bool CrossCheckerPresent(const std::string& reader, bool installed);

// Runs a shell command, appending its standard output to `out`; true when it exited with 0.
bool RunReader(const std::string& command, std::string& out);

}  // namespace korvex::test
