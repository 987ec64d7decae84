#include "app/batch/BatchCommandLine.h"

#include <ostream>

namespace korvex {

bool IsBatchCommandLine(const std::vector<std::string>& args, bool (*isPath)(const std::string&)) {
    for (const auto& a : args) {
        if (a == "--") return false;
        if (a.empty()) continue;
        if (a[0] == '-') return true;
        if (a[0] == '/' && !isPath(a)) return true;
    }
    return false;
}

int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    (void)args;
    (void)out;
    err << "Korvex: the batch commands are not built yet.\n";
    return 1;
}

}  // namespace korvex
