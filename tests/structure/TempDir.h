// A fresh temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace korvex::test {

class TTempDir {
public:
    TTempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = std::filesystem::temp_directory_path() /
                 (std::string("korvex_") + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    std::string Path() const { return m_path.string(); }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    void Touch(const std::string& name, const std::string& content = "x") const {
        std::ofstream(m_path / name, std::ios::binary) << content;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(m_path / name); }
    // Copies a file of another program's fixtures into the folder; returns its new path.
    std::string CopyFixture(const std::string& relative, const std::string& name) const {
        std::filesystem::copy_file(std::string(KORVEX_FIXTURES_DIR) + "/" + relative, m_path / name);
        return File(name);
    }

private:
    std::filesystem::path m_path;
};

}  // namespace korvex::test
