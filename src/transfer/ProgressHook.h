// The progress hook of long record loops: the thread's one progress hook (EngineProgress.h)
// in the form the record loops report to. ForEachRecord reads the current thread's hook once
// when it starts and reports to it after every record; a hook that sets the abort flag ends the
// loop with the silent abort (EAbort). The engine's own loops under it (a pack, an index
// rebuild) report to the same hook through the engine's form. The copy dialog and the
// restructure install a progress window as the hook and put the previous hook back when done.
#pragma once

#include <cstdint>
#include <string>

#include "engine/EngineProgress.h"

namespace korvex {

class TDataSet;

class TProgressHook : public TEngineProgress {
public:
    // After each visited record: `done` counts the records visited so far. Set `abort` to end
    // the walk.
    virtual void Progress(TDataSet& dataSet, int64_t done, bool& abort) = 0;
    // A step of the engine's own work; not shown unless a hook says otherwise.
    void Progress(const std::string& what, int64_t done, int64_t total, bool& abort) override;
};

// The calling thread's hook when it takes the reports of record loops; nullptr otherwise.
TProgressHook* CurrentProgressHook();
// Installs a hook for the calling thread (nullptr removes it), in the engine's one slot;
// returns the previous one when it took the reports of record loops.
TProgressHook* SetProgressHook(TProgressHook* hook);

// Installs a hook for its lifetime and puts the previous one (of either form) back on every
// path.
class TProgressHookGuard {
public:
    explicit TProgressHookGuard(TProgressHook* hook) : m_previous(SetEngineProgress(hook)) {}
    ~TProgressHookGuard() { SetEngineProgress(m_previous); }
    TProgressHookGuard(const TProgressHookGuard&) = delete;
    TProgressHookGuard& operator=(const TProgressHookGuard&) = delete;

private:
    TEngineProgress* m_previous;
};

}  // namespace korvex
