// A fresh folder of its own under the system's temporary folder, for one test or one run:
// its name is unique (the running test's name, or a label, and a random tail), and the folder
// goes with everything in it when the object is destroyed. Not shared between threads.
#pragma once

#include <filesystem>
#include <string>

namespace korvex::test {

class TTempDir {
  public:
    // The label names the folder; without one, the running test's suite and name do.
    explicit TTempDir(const std::string& label = "");
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    std::string Path() const { return m_path.string(); }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(m_path / name); }
    void Touch(const std::string& name, const std::string& content = "x") const;
    // Copies a file of the fixtures written by other programs into the folder, writable, under
    // `name` (its own file name when empty); returns the copy's path.
    std::string CopyFixture(const std::string& relative, const std::string& name = "") const;

  private:
    std::filesystem::path m_path;
};

}  // namespace korvex::test
