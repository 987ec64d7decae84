// The shared test helpers: temporary folders and the CI rule for missing cross-checkers.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/CrossCheck.h"
#include "support/TempDir.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

TEST(TempDir, EachFolderIsNewAndGoesWithEverythingInIt) {
    std::string first;
    {
        const TTempDir a;
        const TTempDir b;
        const TTempDir named("a/b c");
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_EQ(fs::path(a.Path()).parent_path(), fs::temp_directory_path());
        EXPECT_NE(a.Path().find("korvex_TempDir_EachFolderIsNew"), std::string::npos) << a.Path();
        EXPECT_EQ(fs::path(named.Path()).parent_path(), fs::temp_directory_path())
            << "no sub-folder from a '/'";
        EXPECT_TRUE(fs::is_directory(a.Path()));
        EXPECT_TRUE(fs::is_empty(a.Path()));
        a.Touch("x.db");
        fs::create_directories(a.File("sub/deeper"));
        EXPECT_TRUE(a.Exists("x.db"));
        first = a.Path();
    }
    EXPECT_FALSE(fs::exists(first));
}

// Restores CI as it was when the test began.
class TCiVariable {
  public:
    explicit TCiVariable(const char* value) {
        if (const char* old = ::getenv("CI")) m_old = old;
        value ? ::setenv("CI", value, 1) : ::unsetenv("CI");
    }
    ~TCiVariable() { m_old ? ::setenv("CI", m_old->c_str(), 1) : ::unsetenv("CI"); }

  private:
    std::optional<std::string> m_old;
};

TEST(CrossCheck, AMissingReaderFailsInCiAndIsSkippedElsewhere) {
    {
        const TCiVariable ci("true");
        EXPECT_TRUE(CrossCheckerPresent("pxlib", true));
        EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(CrossCheckerPresent("pxlib", false)),
                                "pxlib is not installed");
    }
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        const TCiVariable ci(unset);
        EXPECT_FALSE(CrossCheckerPresent("pxlib", false));
        EXPECT_FALSE(HasFailure());
    }
}

}  // namespace
}  // namespace korvex::test
