// A file written beside its target under a name of its own and renamed over the target on
// Commit, so that the target holds either what it held before or the whole new content. The
// object owns the temporary file: its destructor removes it unless Commit renamed it.
#pragma once

#include <string>

namespace korvex {

class TPendingFile {
public:
    // Creates the temporary file in the target's folder (the folder of the file a symbolic
    // link names). With keepContent, an existing target's bytes are copied into it first, so
    // that writing appends. Raises EFileError naming the target when that fails.
    TPendingFile(const std::string& target, bool keepContent);
    ~TPendingFile();
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    // The temporary file to write.
    const std::string& Path() const { return m_path; }
    // Gives the temporary file the target's permissions and renames it over the target.
    // Requires: the caller has closed its streams on Path(). Raises EFileError.
    void Commit();

private:
    std::string m_target;
    std::string m_path;
    bool m_committed = false;
};

}  // namespace korvex
