#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/Errors.h"
#include "transfer/CsvExport.h"
#include "transfer/ProgressHook.h"
#include "ExportTestTable.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

// cp1251.dbf: RN N(4) and NAME C(100) in cp1251, four records (read with dbfread).
const char* const kNames[] = {
    "\xe0\xec\xe1\xf3\xeb\xe0\xf2\xee\xf0\xed\xee-\xef\xee\xeb\xe8\xea\xeb\xe8\xed\xe8\xf7\xe5"
    "\xf1\xea\xee\xe5",
    "\xe1\xee\xeb\xfc\xed\xe8\xf7\xed\xee\xe5",
    "\xcd\xc8\xc8",
    "\xee\xe1\xf0\xe0\xe7\xee\xe2\xe0\xf2\xe5\xeb\xfc\xed\xee\xe5 \xec\xe5\xe4\xe8\xf6\xe8\xed"
    "\xf1\xea\xee\xe5 \xf3\xf7\xf0\xe5\xe6\xe4\xe5\xed\xe8\xe5",
};

std::string QuotedRecords() {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += "\"" + std::to_string(i + 1) + "\";\"" + kNames[i] + "\"\r\n";
    return out;
}

class CsvExportTest : public ::testing::Test {
protected:
    TCsvExportRequest Request(bool append = false, std::string format = {}) {
        TCsvExportRequest r;
        r.Source = table;
        r.CsvFile = dir.File("out.csv");
        r.Append = append;
        r.Format = std::move(format);
        return r;
    }
    test::TTempDir dir;
    std::string table = dir.CopyFixture("infused-dbf/cp1251.dbf", "cp1251.dbf");
};

TEST_F(CsvExportTest, WithoutFormatEveryValueIsQuotedUnderAHeading) {
    ExportToCsvFile(Request());
    EXPECT_EQ(test::ReadFile(dir.File("out.csv")), "RN;NAME\r\n" + QuotedRecords());
}

TEST_F(CsvExportTest, AppendAddsRecordsWithoutHeadingOnlyToAnExistingFile) {
    ExportToCsvFile(Request(true));  // missing file: created with its heading
    ExportToCsvFile(Request(true));
    EXPECT_EQ(test::ReadFile(dir.File("out.csv")), "RN;NAME\r\n" + QuotedRecords() + QuotedRecords());
    ExportToCsvFile(Request(false));  // replaces
    EXPECT_EQ(test::ReadFile(dir.File("out.csv")), "RN;NAME\r\n" + QuotedRecords());
}

TEST_F(CsvExportTest, FormatChoosesColumnsSeparatorAndHeading) {
    ExportToCsvFile(Request(false, "Separator=,\r\nHeading=Raw\r\nColumns=name;rn\r\nQuote=0"));
    const std::string csv = test::ReadFile(dir.File("out.csv"));
    EXPECT_EQ(csv.substr(0, csv.find("\r\n", 10) + 2), std::string("NAME,RN\r\n") + kNames[0] + ",1\r\n");
}

TEST_F(CsvExportTest, OpenFailuresNameTheSourceAndWriteNothing) {
    TCsvExportRequest r = Request();
    r.Source = dir.File("missing.dbf");
    try {
        ExportToCsvFile(r);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open table " + r.Source + "\n\n", 0), 0u)
            << e.what();
    }
    r.Source = dir.File("query.sql");
    r.IsSql = true;
    dir.Touch("query.sql", "select * from missing");
    EXPECT_THROW(ExportToCsvFile(r), Exception);
    EXPECT_FALSE(dir.Exists("out.csv"));
}

TEST_F(CsvExportTest, SqlScriptRunsOnTheTablesOfItsFolder) {
    TCsvExportRequest r = Request();
    r.Source = dir.File("query.sql");
    r.IsSql = true;
    dir.Touch("query.sql", "select RN, NAME from cp1251 where RN > 2 order by RN;\r\n");
    ExportToCsvFile(r);
    std::string want = "RN;NAME\r\n";
    for (int i = 2; i < 4; ++i) want += "\"" + std::to_string(i + 1) + "\";\"" + kNames[i] + "\"\r\n";
    EXPECT_EQ(test::ReadFile(dir.File("out.csv")), want);
}

// Fails after `after` records: as a full disk or an unreadable record would, or as the user
// cancelling does.
class TFailingHook : public TProgressHook {
public:
    TFailingHook(int64_t after, bool abort) : m_after(after), m_abort(abort) {}
    void Progress(TDataSet&, int64_t done, bool& abort) override {
        if (done < m_after) return;
        if (m_abort) abort = true;
        else throw Exception("No space left on device");
    }

private:
    int64_t m_after;
    bool m_abort;
};

TEST_F(CsvExportTest, AFailedExportLeavesThePreviousFileAsItWas) {
    for (const bool append : {false, true}) {
        for (const bool abort : {false, true}) {
            SCOPED_TRACE(std::string(append ? "append" : "replace") + (abort ? ", aborted" : ", failed"));
            dir.Touch("out.csv", "previous\r\n");
            TFailingHook hook(2, abort);
            TProgressHookGuard guard(&hook);
            try {
                ExportToCsvFile(Request(append));
                ADD_FAILURE() << "no error";
            } catch (const EAbort&) {
                EXPECT_TRUE(abort);
            } catch (const Exception& e) {
                EXPECT_FALSE(abort);
                EXPECT_NE(std::string(e.what()).find("stopped at record 3"), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
            }
            EXPECT_EQ(test::ReadFile(dir.File("out.csv")), "previous\r\n");
            size_t files = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
            EXPECT_EQ(files, 2u) << "the table and the CSV file, no leftover";
        }
    }
}

TEST_F(CsvExportTest, UnwritableOutputRaises) {
    TCsvExportRequest r = Request();
    r.CsvFile = dir.File("no/such/folder/out.csv");
    EXPECT_THROW(ExportToCsvFile(r), Exception);
}

}  // namespace
}  // namespace korvex
