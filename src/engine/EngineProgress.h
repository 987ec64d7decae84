// The per-thread progress hook of long engine work (packing a table, rebuilding its indexes,
// checking it): the loop reports what it does and how far it is; a hook that sets `abort`
// ends the work with the silent abort (EAbort), leaving the files as they were. A window or
// the batch run installs a hook for the time of one command.
#pragma once

#include <cstdint>
#include <string>

namespace korvex {

class TEngineProgress {
public:
    virtual ~TEngineProgress() = default;
    // `done` of `total` steps of `what` ("Packing T.DBF") are behind; set `abort` to stop.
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

// Reports to the current hook every `step` calls of Step (and at 0 and the end); throws
// EAbort when the hook asks to stop.
class TProgressReporter {
public:
    TProgressReporter(std::string what, int64_t total, int64_t step = 4096);
    void Step(int64_t done);
    void Done() { Report(m_total); }

private:
    void Report(int64_t done);

    std::string m_what;
    int64_t m_total;
    int64_t m_step;
    TEngineProgress* m_hook;
};

}  // namespace korvex
