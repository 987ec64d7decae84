#include "foundation/NewFilesGuard.h"

#include <cstdio>

namespace korvex {

TNewFilesGuard::~TNewFilesGuard() {
    for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it) std::remove(it->c_str());
}

}  // namespace korvex
