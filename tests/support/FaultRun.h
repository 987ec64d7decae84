// Runs a piece of a test in a forked child process under a planned fault of the file layer's
// test double (foundation/FileFaults.h), for tests that end a process part-way and then look
// at what it left. Header only; the caller's executable links the foundation library.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "foundation/FileFaults.h"

namespace korvex::test {

// The fault that ends the process right after its n-th rename.
inline TFileFault KillAfterRename(int64_t n) {
    TFileFault fault;
    fault.Op = TFileOp::Rename;
    fault.Nth = n;
    fault.Action = TFileFault::TAction::Kill;
    return fault;
}

// The fault that makes the n-th rename fail with `error`.
inline TFileFault FailRename(int64_t n, int error) {
    TFileFault fault;
    fault.Op = TFileOp::Rename;
    fault.Nth = n;
    fault.Error = error;
    return fault;
}

// Runs `body` in a forked child with `fault` planned. The child's exit status: 0 when `body`
// returned, 1 when it threw, TFileFaults::kKilledStatus when the double ended it; -1 when the
// child did not exit.
inline int RunUnderFault(const TFileFault& fault, const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        TFileFaults::Plan(fault);
        try {
            body();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace korvex::test
