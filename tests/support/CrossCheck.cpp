#include "CrossCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvex::test {

bool CrossCheckerPresent(const std::string& reader, bool installed) {
    if (installed) return true;
    const char* ci = std::getenv("CI");
    if (ci && *ci)
        ADD_FAILURE() << reader << " is not installed, and CI must run every cross-check "
                      << "(scripts/setup.sh installs it)";
    return false;
}

}  // namespace korvex::test
