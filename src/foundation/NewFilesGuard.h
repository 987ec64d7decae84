// TNewFilesGuard: the files an operation is making, removed again unless it says it
// succeeded, so that a failure part-way leaves none of them behind. Owns nothing but the
// list of names; removal errors are ignored (the operation's own error is the one to report).
#pragma once

#include <string>
#include <vector>

namespace korvex {

class TNewFilesGuard {
public:
    TNewFilesGuard() = default;
    ~TNewFilesGuard();
    TNewFilesGuard(const TNewFilesGuard&) = delete;
    TNewFilesGuard& operator=(const TNewFilesGuard&) = delete;

    // Call before the file is first written, so that a partly written one goes too.
    void Add(const std::string& path) { m_paths.push_back(path); }
    // The operation succeeded: the files stay.
    void Keep() { m_paths.clear(); }

private:
    std::vector<std::string> m_paths;
};

}  // namespace korvex
