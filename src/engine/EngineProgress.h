// The per-thread progress hook of long work inside the engine that has no dataset to report
// through (the integrity check of a table). A window or the batch mode installs one for the
// duration of the work with TEngineProgressGuard; the engine calls it every few hundred
// records. A hook that sets `abort` ends the work with the silent abort (EAbort).
#pragma once

#include <cstdint>
#include <string>

namespace korvex {

class TEngineProgress {
public:
    virtual ~TEngineProgress() = default;
    // `what` names the work ("Checking ORDERS.DB"); total is 0 when unknown.
    virtual void Progress(const std::string& what, int64_t done, int64_t total, bool& abort) = 0;
};

// The calling thread's hook; nullptr when none is installed.
TEngineProgress* CurrentEngineProgress();
// Installs a hook for the calling thread (nullptr removes it); returns the previous one.
TEngineProgress* SetEngineProgress(TEngineProgress* hook);

// Reports to the current hook, if any; throws EAbort when the hook asks to stop.
void ReportEngineProgress(const std::string& what, int64_t done, int64_t total);

// Installs a hook for its lifetime and puts the previous one back on every path.
class TEngineProgressGuard {
public:
    explicit TEngineProgressGuard(TEngineProgress* hook) : m_previous(SetEngineProgress(hook)) {}
    ~TEngineProgressGuard() { SetEngineProgress(m_previous); }
    TEngineProgressGuard(const TEngineProgressGuard&) = delete;
    TEngineProgressGuard& operator=(const TEngineProgressGuard&) = delete;

private:
    TEngineProgress* m_previous;
};

}  // namespace korvex
