#include "engine/EngineProgress.h"

#include <utility>

#include "foundation/Errors.h"

namespace korvex {

namespace {
thread_local TEngineProgress* g_hook = nullptr;
}

TEngineProgress* CurrentEngineProgress() { return g_hook; }

TEngineProgress* SetEngineProgress(TEngineProgress* hook) { return std::exchange(g_hook, hook); }

namespace {

void Notify(TEngineProgress* hook, const std::string& what, int64_t done, int64_t total) {
    if (!hook) return;
    bool abort = false;
    hook->Progress(what, done, total, abort);
    if (abort) throw EAbort();
}

}  // namespace

void ReportEngineProgress(const std::string& what, int64_t done, int64_t total) {
    Notify(g_hook, what, done, total);
}

TProgressReporter::TProgressReporter(std::string what, int64_t total, int64_t step)
    : m_what(std::move(what)), m_total(total), m_step(step > 0 ? step : 1), m_hook(g_hook) {
    Report(0);
}

void TProgressReporter::Step(int64_t done) {
    if (m_hook && done > 0 && done % m_step == 0) Report(done);
}

void TProgressReporter::Report(int64_t done) { Notify(m_hook, m_what, done, m_total); }

}  // namespace korvex
