#include "transfer/ProgressHook.h"

namespace korvex {

namespace {
thread_local TProgressHook* t_progressHook = nullptr;
}  // namespace

TProgressHook* CurrentProgressHook() { return t_progressHook; }

TProgressHook* SetProgressHook(TProgressHook* hook) {
    TProgressHook* previous = t_progressHook;
    t_progressHook = hook;
    return previous;
}

}  // namespace korvex
