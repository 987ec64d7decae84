#include "foundation/FileFaults.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <optional>

#include "foundation/OsError.h"

namespace korvex {

namespace {

struct TFaultState {
    std::optional<TFileFault> Plan;
    int64_t Matched = 0;  // operations the plan's filter let through
    std::array<int64_t, static_cast<size_t>(TFileOp::kCount)> Counted{};
};

TFaultState& State() {
    static TFaultState state;
    return state;
}

}  // namespace

void TFileFaults::Plan(const TFileFault& fault) {
    State() = TFaultState{};
    State().Plan = fault;
}

void TFileFaults::Clear() { State() = TFaultState{}; }

int64_t TFileFaults::Counted(TFileOp op) { return State().Counted[static_cast<size_t>(op)]; }

bool TFileFaults::Before(TFileOp op, const std::string& path) {
    TFaultState& s = State();
    ++s.Counted[static_cast<size_t>(op)];
    if (!s.Plan || s.Plan->Op != op) return false;
    if (!s.Plan->PathContains.empty() && path.find(s.Plan->PathContains) == std::string::npos)
        return false;
    const int64_t n = ++s.Matched;
    const bool hit = n == s.Plan->Nth || (s.Plan->Sticky && n > s.Plan->Nth);
    if (!hit) return false;
    if (s.Plan->Action == TFileFault::TAction::KillBefore) KillNow();
    if (s.Plan->Action == TFileFault::TAction::Kill) return true;
    throw EOsError(path, s.Plan->Error, std::strerror(s.Plan->Error));
}

void TFileFaults::KillNow() { ::_exit(kKilledStatus); }

}  // namespace korvex
