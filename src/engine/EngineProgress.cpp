#include "engine/EngineProgress.h"

#include "foundation/Errors.h"

namespace korvex {

namespace {
thread_local TEngineProgress* t_hook = nullptr;
}  // namespace

TEngineProgress* CurrentEngineProgress() { return t_hook; }

TEngineProgress* SetEngineProgress(TEngineProgress* hook) {
    TEngineProgress* previous = t_hook;
    t_hook = hook;
    return previous;
}

void ReportEngineProgress(const std::string& what, int64_t done, int64_t total) {
    if (!t_hook) return;
    bool abort = false;
    t_hook->Progress(what, done, total, abort);
    if (abort) throw EAbort();
}

}  // namespace korvex
