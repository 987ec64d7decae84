// TFileFaults: the file layer's test double. A test plans one fault: the n-th write, sync or
// rename of the process (counted from the plan on, optionally only on paths containing a given
// text) fails with an error number of the test's choosing (ENOSPC for a full disk), or is
// carried out and then ends the process with _exit, as a crash or a kill -9 would. With no
// plan the layer only counts. Process-wide and not thread-safe: tests set it from one thread.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

namespace korvex {

enum class TFileOp { Write, Sync, Rename, kCount };

struct TFileFault {
    enum class TAction {
        Fail,       // the operation is not done; EOsError with `Error`
        Kill,       // the operation is done, then the process ends with kKilledStatus
        KillBefore  // the process ends with kKilledStatus instead of doing the operation
    };
    TFileOp Op = TFileOp::Write;
    int64_t Nth = 1;  // 1: the first such operation after the plan
    TAction Action = TAction::Fail;
    int Error = EIO;
    bool Sticky = false;       // Fail: every later such operation fails too (a full disk)
    std::string PathContains;  // "" counts every file
};

// Every write after the next `writes` fails with `error`, as a full disk or a dead device.
inline TFileFault WritesFailAfter(int64_t writes, int error = EIO) {
    TFileFault f;
    f.Op = TFileOp::Write;
    f.Nth = writes + 1;
    f.Error = error;
    f.Sticky = true;
    return f;
}

// The process ends at the write after the next `writes`, before doing it, as kill -9 would.
inline TFileFault KillAtWriteAfter(int64_t writes) {
    TFileFault f;
    f.Op = TFileOp::Write;
    f.Nth = writes + 1;
    f.Action = TFileFault::TAction::KillBefore;
    return f;
}

class TFileFaults {
public:
    // The exit status of a process the double ended.
    static constexpr int kKilledStatus = 86;

    static void Plan(const TFileFault& fault);
    static void Clear();
    // How many operations of a kind the layer began since the last Plan or Clear.
    static int64_t Counted(TFileOp op);

    // For the layer, before an operation on `path`: throws EOsError for a planned failure;
    // true when the process is to end once the operation is done (call KillNow then).
    static bool Before(TFileOp op, const std::string& path);
    [[noreturn]] static void KillNow();
};

// Plans a fault for the guard's scope and clears it on every path out.
class TFileFaultGuard {
public:
    explicit TFileFaultGuard(const TFileFault& fault) { TFileFaults::Plan(fault); }
    ~TFileFaultGuard() { TFileFaults::Clear(); }
    TFileFaultGuard(const TFileFaultGuard&) = delete;
    TFileFaultGuard& operator=(const TFileFaultGuard&) = delete;
};

}  // namespace korvex
