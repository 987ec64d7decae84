#include "CrossCheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace korvex::test {

bool CrossCheckerPresent(const std::string& reader, bool installed) {
    if (installed) return true;
    const char* ci = std::getenv("CI");
    if (ci && *ci)
        ADD_FAILURE() << reader << " is not installed, and CI must run every cross-check "
                      << "(scripts/setup.sh installs it)";
    return false;
}

bool RunReader(const std::string& command, std::string& out) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return false;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, n);
    return pclose(pipe.release()) == 0;
}

}  // namespace korvex::test
