#include "transfer/ProgressHook.h"

namespace korvex {

void TProgressHook::Progress(const std::string&, int64_t, int64_t, bool&) {}

TProgressHook* CurrentProgressHook() { return dynamic_cast<TProgressHook*>(CurrentEngineProgress()); }

TProgressHook* SetProgressHook(TProgressHook* hook) { return dynamic_cast<TProgressHook*>(SetEngineProgress(hook)); }

}  // namespace korvex
