// The per-thread progress hook of long record loops. ForEachRecord reads the current thread's
// hook once when it starts and reports to it after every record; a hook that sets the abort
// flag ends the loop with the silent abort (EAbort). The copy dialog and the restructure
// install a progress window as the hook and put the previous hook back when done.
#pragma once

#include <cstdint>

namespace korvex {

class TDataSet;

class TProgressHook {
public:
    virtual ~TProgressHook() = default;
    // After each visited record: `done` counts the records visited so far. Set `abort` to end
    // the walk.
    virtual void Progress(TDataSet& dataSet, int64_t done, bool& abort) = 0;
};

// The calling thread's hook; nullptr when none is installed.
TProgressHook* CurrentProgressHook();
// Installs a hook for the calling thread (nullptr removes it); returns the previous one.
TProgressHook* SetProgressHook(TProgressHook* hook);

// Installs a hook for its lifetime and puts the previous one back on every path.
class TProgressHookGuard {
public:
    explicit TProgressHookGuard(TProgressHook* hook) : m_previous(SetProgressHook(hook)) {}
    ~TProgressHookGuard() { SetProgressHook(m_previous); }
    TProgressHookGuard(const TProgressHookGuard&) = delete;
    TProgressHookGuard& operator=(const TProgressHookGuard&) = delete;

private:
    TProgressHook* m_previous;
};

}  // namespace korvex
