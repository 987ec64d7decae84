#include "app/batch/BatchCommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/Errors.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Records what the cores were asked to do.
struct TFakeCores {
    std::vector<std::string> calls;
    std::vector<TBatchExport> exports;
    std::vector<std::string> problems;

    // The callbacks capture this, so the fake must outlive the commands it returns and must not be
    // moved or copied in between.
    TBatchCommands Commands() {
        TBatchCommands c;
        c.CollectStructures = [this](const std::vector<std::string>& tables, bool indexesOnly) {
            TBatchListing listing;
            // A name containing "fail" gets its line of text as well as an entry in Failures, so a
            // test can tell that the listing is still written when the run fails. The log below
            // gets one entry per listing, not per table.
            for (const auto& t : tables) {
                const std::string name = fs::path(t).filename().string();
                listing.Text += std::string(indexesOnly ? "I " : "S ") + name + "\r\n";
                if (name.find("fail") != std::string::npos) listing.Failures.push_back(name + ": unreadable");
            }
            calls.push_back(indexesOnly ? "index" : "struct");
            return listing;
        };
        c.ExportToCsv = [this](const TBatchExport& e) {
            // Throws before anything is logged, so a failed export leaves no trace in exports or
            // calls. The password in the message shows that it reached the callback.
            if (e.Source.find("fail") != std::string::npos)
                throw Exception("cannot open with password " + e.Password);
            exports.push_back(e);
            calls.push_back("export");
        };
        c.PackTable = [this](const std::string& t) { calls.push_back("pack " + fs::path(t).filename().string()); };
        // Hands out problems as it stands when the check runs, so a test can fill it between two
        // runs.
        c.CheckTable = [this](const std::string&) { calls.push_back("check"); return problems; };
        return c;
    }
};

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_dir / "tables");
        // The content is no real table: the fakes never open these files, and only names and
        // existence count.
        for (const char* name : {"A.DB", "b.db", "c.dbf", "notes.txt"})
            std::ofstream(m_dir / "tables" / name) << "x";
        // Kept outside "tables", so that listing the whole folder does not fail.
        std::ofstream(m_dir / "fail.db") << "x";
    }

    std::string P(const std::string& rel) const { return (m_dir / rel).string(); }
    int Run(const std::vector<std::string>& args) {
        m_out.str("");
        m_err.str("");
        return ProcessCommandLine(args, m_cores.Commands(), m_out, m_err);
    }
    static std::string Read(const std::string& path) {
        // Binary mode keeps "\r\n" as written, which the exact comparisons rely on.
        std::ifstream f(path, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // Must be declared before m_dir, whose initializer uses it.
    test::TTempDir m_temp;
    fs::path m_dir = m_temp.Path();
    TFakeCores m_cores;
    std::ostringstream m_out, m_err;
};

TEST_F(BatchTest, IndexThenStructureListingInOneRun) {
    EXPECT_EQ(Run({"/i", P("tables"), P("ix.txt"), "/st", P("tables"), P("st.txt")}), 0);
    const std::string ix = Read(P("ix.txt"));
    EXPECT_NE(ix.find("I A.DB\r\n"), std::string::npos);
    EXPECT_NE(ix.find("I b.db\r\n"), std::string::npos);
    EXPECT_EQ(ix.find("c.dbf"), std::string::npos) << "only Paradox tables are listed";
    EXPECT_NE(Read(P("st.txt")).find("S A.DB"), std::string::npos);
    EXPECT_EQ(m_cores.calls, (std::vector<std::string>{"index", "struct"}));
    EXPECT_EQ(m_err.str(), "");
}

// The listing is written with its comment, but a table that cannot be read fails the run and
// says so on the error stream, whichever listing asked for it.
TEST_F(BatchTest, ListingOfAnUnreadableTableFails) {
    for (const char* option : {"/Index", "/STruct"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(Run({option, P("fail.db"), P("list.txt"), "/pack", P("tables/A.DB")}), 1);
        EXPECT_NE(Read(P("list.txt")).find("fail.db"), std::string::npos);
        EXPECT_NE(m_err.str().find("fail.db: unreadable"), std::string::npos) << m_err.str();
        // Looks at the last entry only, because the second pass still has "index" from the first
        // in the log. Had the run gone on, the last entry would be "pack A.DB".
        EXPECT_EQ(m_cores.calls.back(), std::string(option) == "/Index" ? "index" : "struct")
            << "the run stops at the failed listing";
    }
}

TEST_F(BatchTest, AppendAddsToAnExistingListAndCreatesAMissingOne) {
    ASSERT_EQ(Run({"/Index", P("tables/A.DB"), P("ix.txt"), "/Append"}), 0);
    EXPECT_EQ(Read(P("ix.txt")), "I A.DB\r\n") << "a single table lists that table alone";
    ASSERT_EQ(Run({"/Index", P("tables/b.db"), P("ix.txt"), "/a"}), 0);
    EXPECT_EQ(Read(P("ix.txt")), "I A.DB\r\nI b.db\r\n");
    // Without the append option the list is replaced, so the A.DB line is gone.
    ASSERT_EQ(Run({"/Index", P("tables/b.db"), P("ix.txt")}), 0);
    EXPECT_EQ(Read(P("ix.txt")), "I b.db\r\n");
}

TEST_F(BatchTest, ExportOptionsMatchOnLeadingLetters) {
    // A dash works like a slash, case is ignored, and a value starts after the first "=":
    // "/P=se=cret" gives "se=cret".
    ASSERT_EQ(Run({"/EXPORT", P("tables/A.DB"), P("out.csv"), "/A", "/P=se=cret", "-fmt=Separator=,"}), 0);
    ASSERT_EQ(m_cores.exports.size(), 1u);
    const TBatchExport& e = m_cores.exports[0];
    EXPECT_TRUE(e.Append);
    EXPECT_FALSE(e.IsSql);
    EXPECT_EQ(e.Password, "se=cret");
    EXPECT_EQ(e.Format, "Separator=,");
    EXPECT_TRUE(fs::path(e.Source).is_absolute());
    EXPECT_EQ(e.CsvFile, P("out.csv"));
}

TEST_F(BatchTest, FormatMayNameAFile) {
    std::ofstream(P("fmt.txt")) << "Separator=;\r\nHeading=0\r\n";
    // The value names an existing file, so the file's text becomes the format; "Separator=," in
    // the test above is taken literally.
    ASSERT_EQ(Run({"/sql", P("tables/A.DB"), P("out.csv"), "/fmt=" + P("fmt.txt")}), 0);
    EXPECT_TRUE(m_cores.exports.at(0).IsSql);
    EXPECT_EQ(m_cores.exports.at(0).Format, "Separator=;\r\nHeading=0\r\n");
}

TEST_F(BatchTest, MessagesAndExitStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errStart;
    };
    const std::string usage = BatchUsageText();
    // A source that does not exist is reported like a missing parameter, and the message repeats
    // the option as typed, without its slash. A value after "=" is masked in the unknown argument
    // message.
    const Case cases[] = {
        {{"/EX", P("missing.db"), P("out.csv")}, 1, "Schází požadované paramtery pro EX\n"},
        {{"/EX", P("tables/A.DB")}, 1, "Schází požadované paramtery pro EX\n"},
        {{"/st", P("nowhere"), P("x.txt")}, 1, "Schází požadované paramtery pro st\n"},
        {{"/x"}, 1, "Unknown argument: x\r\n" + usage + "\n"},
        {{"/Pass=topsecret"}, 1, "Unknown argument: Pass=***\r\n"},
        {{"/i", P("tables"), P("ix.txt"), "plain"}, 1, "Unknown argument: plain\r\n"},
        {{"/EX", P("fail.db"), P("o.csv"), "/P=pw"}, 1, "Došlo k chybě:\n\ncannot open with password pw"},
        {{"", "/?"}, 0, ""},
        {{}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(Run(c.args), c.status);
        EXPECT_EQ(m_err.str().substr(0, c.errStart.size()), c.errStart);
        // An empty errStart matches any text in the prefix comparison above, so this line is what
        // demands a silent error stream.
        EXPECT_EQ(m_err.str().empty(), c.errStart.empty());
    }
    EXPECT_FALSE(fs::exists(P("out.csv")));
}

TEST_F(BatchTest, UsageGoesToStandardOutputAndStopsTheRun) {
    EXPECT_EQ(Run({"/?", "/PAck", P("tables/A.DB")}), 0);
    EXPECT_EQ(m_out.str(), BatchUsageText() + "\n");
    EXPECT_TRUE(m_cores.calls.empty());
    EXPECT_EQ(BatchUsageText().substr(0, 8), "Usage:\n\n");
}

TEST_F(BatchTest, FirstFailureEndsTheRunAndKeepsWhatWasWritten) {
    // The middle command fails on its missing source: the index list before it stays, the
    // structure list after it is never started.
    EXPECT_EQ(Run({"/i", P("tables"), P("ix.txt"), "/EX", P("missing.db"), P("o.csv"), "/st",
                   P("tables"), P("st.txt")}),
              1);
    EXPECT_TRUE(fs::exists(P("ix.txt")));
    EXPECT_FALSE(fs::exists(P("st.txt")));
}

TEST_F(BatchTest, MaintenanceCommands) {
    EXPECT_EQ(Run({"/EX", P("tables/A.DB"), P("o.csv"), "/PAck", P("tables/b.db"), "/check",
                   P("tables/b.db")}),
              0);
    EXPECT_EQ(m_cores.calls, (std::vector<std::string>{"export", "pack b.db", "check"}));
    EXPECT_EQ(m_cores.exports.at(0).Password, "") << "/PAck after an export is a command";
    // The same check returned 0 above with no problems; one entry makes it 1, and the text goes to
    // standard output.
    m_cores.problems = {"record count 3 in the header, 2 found"};
    EXPECT_EQ(Run({"/CHeck", P("tables/b.db")}), 1);
    EXPECT_NE(m_out.str().find("record count 3"), std::string::npos);
}

TEST_F(BatchTest, CommandsNotInThisBuildFailClearly) {
    // Both files exist, so the failure cannot come from a missing path.
    EXPECT_EQ(Run({"/LOad", P("tables/A.DB"), P("tables/notes.txt")}), 1);
    EXPECT_NE(m_err.str().find("not available"), std::string::npos);
}

TEST(BatchFlag, OptionsBeforeDoubleDashOnly) {
    EXPECT_TRUE(IsBatchCommandLine({"/EX", "a", "b"}));
    EXPECT_TRUE(IsBatchCommandLine({"t.db", "-x"}));
    EXPECT_FALSE(IsBatchCommandLine({"--", "-x.db"}));
    EXPECT_FALSE(IsBatchCommandLine({"t.db"}));
    // An absolute path can begin with "/", just as an option does, so the leading character alone
    // does not decide.
    const test::TTempDir dir;
    EXPECT_FALSE(IsBatchCommandLine({dir.Path()})) << "an existing path is no option";
    const std::string tableInTmp = dir.File("t.db");
    EXPECT_FALSE(IsBatchCommandLine({tableInTmp})) << "a path with folders is no option";
    // Command words and "=" options stay options even when a top-level folder has that name.
    EXPECT_TRUE(IsBatchCommandLine({"/check", tableInTmp}));
    EXPECT_TRUE(IsBatchCommandLine({tableInTmp, "/FMT=" + tableInTmp}));
}

}  // namespace
}  // namespace korvex
