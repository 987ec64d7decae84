// Cross-checks read our files with independent readers (pxlib, python3-dbfread, DBD::XBase).
// Where a reader is missing, a developer's run skips its checks; a CI run (CI set in the
// environment) fails instead, so a missing install step cannot pass for a green run.
#pragma once

#include <string>

namespace korvex::test {

// True when the reader is installed. When it is not: records a test failure under CI, and
// answers false either way (the caller then skips its check).
bool CrossCheckerPresent(const std::string& reader, bool installed);

}  // namespace korvex::test
