// Wires the batch command line to the program's cores.
#include "app/batch/BatchCommandLine.h"

namespace korvex {

namespace {

TBatchCommands ProgramBatchCommands() {
    TBatchCommands c;
    return c;
}

}  // namespace

int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return ProcessCommandLine(args, ProgramBatchCommands(), out, err);
}

}  // namespace korvex
