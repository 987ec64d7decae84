#include "TempDir.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

namespace korvex::test {

namespace fs = std::filesystem;

namespace {

// The running test's suite and name ("Cases/Suite.Name/3" gives "Cases_Suite_Name_3").
std::string FolderLabel(const std::string& label) {
    std::string text = label;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (text.empty() && info) text = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    text.resize(std::min<size_t>(text.size(), 120));  // well within a file name's 255 bytes
    return "korvex_" + text + (text.empty() ? "" : "_");
}

}  // namespace

TTempDir::TTempDir(const std::string& label) {
    std::string pattern = (fs::temp_directory_path() / (FolderLabel(label) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder like " + pattern);
    m_path = pattern;
}

TTempDir::~TTempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

void TTempDir::Touch(const std::string& name, const std::string& content) const {
    std::ofstream(m_path / name, std::ios::binary) << content;
}

std::string TTempDir::CopyFixture(const std::string& relative, const std::string& name) const {
    const fs::path source = fs::path(KORVEX_FIXTURES_DIR) / relative;
    const fs::path target = m_path / (name.empty() ? source.filename() : fs::path(name));
    fs::copy_file(source, target);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    return target.string();
}

}  // namespace korvex::test
