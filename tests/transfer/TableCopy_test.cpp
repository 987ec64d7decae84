#include <gtest/gtest.h>

#include "engine/EngineError.h"
#include "engine/MemTable.h"
#include "foundation/Errors.h"
#include "transfer/ProgressHook.h"
#include "transfer/TableCopy.h"
#include "ExportTestTable.h"

namespace korvex {
namespace {

// Destination: Title (string, unique index), Amount (float), Count (integer), Memo.
void DefineDest(TMemTable& d) {
    d.FieldDefs().Add("Title", TFieldType::ftString, 30);
    d.FieldDefs().Add("Amount", TFieldType::ftFloat);
    d.FieldDefs().Add("Count", TFieldType::ftInteger);
    d.FieldDefs().Add("Note", TFieldType::ftMemo, 10);
    d.IndexDefs().Add("ByTitle", "Title", {TIndexOption::ixUnique});
}

std::vector<std::string> Rows(TDataSet& d) {
    std::vector<std::string> rows;
    for (d.First(); !d.Eof(); d.Next()) {
        std::string row;
        for (int i = 0; i < d.FieldCount(); ++i) row += (i ? "|" : "") + d.Fields(i).AsString();
        rows.push_back(row);
    }
    return rows;
}

TEST(TableCopyTest, ScriptAssignsFieldsAndConstants) {
    TMemTable s, d;
    test::FillSample(s);
    DefineDest(d);
    s.Next();
    CopyWithScript(s, d,
                   "Title=Name\r\n"
                   "Note\r\n"                    // copies Note to Note
                   "Amount=Price\r\n"
                   "Amount=\"9.5\"\r\n"          // the later line wins
                   "Count=\"\"\r\n"              // an empty constant assigns nothing
                   "Bogus=Name\r\nTitle=Bogus\r\n"
                   "[rest]\r\nCount=Qty\r\n",
                   true);
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"Apple|9.5||plain", "Say \"hi\"|9.5||a;b\r\nc",
                                                 "|9.5||<b> & </b>"}));
    EXPECT_EQ(s.FieldByName("Qty").AsString(), "-1");  // the source kept its record
}

TEST(TableCopyTest, ConstantsWithQuotesAndConversion) {
    TMemTable s, d;
    test::FillSample(s);
    DefineDest(d);
    CopyWithScript(s, d, "Title=Name\r\nNote=\"say \"\"x\"\"\" ignored\r\nCount=\"7\"", true);
    d.First();
    EXPECT_EQ(d.FieldByName("Note").AsString(), "say \"x\"");
    EXPECT_EQ(d.FieldByName("Count").AsInteger(), 7);
}

TEST(TableCopyTest, ClosedSourceIsClosedAgain) {
    TMemTable s, d;
    test::FillSample(s);
    s.Close();
    DefineDest(d);
    CopyWithScript(s, d, "Title=Name", false);
    EXPECT_FALSE(s.Active());
    EXPECT_TRUE(d.Active());
    EXPECT_EQ(d.RecordCount(), 3);
}

TEST(TableCopyTest, ErrorCancelsTheNewRecordAndKeepsThoseBefore) {
    TMemTable s, d;
    test::FillSample(s);
    s.Edit();
    s.FieldByName("Name").SetAsString("Say \"hi\"");  // duplicate of the second title
    s.Post();
    DefineDest(d);
    EXPECT_THROW(CopyWithScript(s, d, "Title=Name", true), EDBEngineError);
    EXPECT_EQ(d.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(d.RecordCount(), 1);
    EXPECT_FALSE(s.ControlsDisabled());
    EXPECT_FALSE(d.ControlsDisabled());
}

TEST(TableCopyTest, AbortKeepsTheRecordsPostedSoFar) {
    struct TAbortAt2 : TProgressHook {
        void Progress(TDataSet&, int64_t done, bool& abort) override { abort = done == 2; }
    } hook;
    TProgressHookGuard guard(&hook);
    TMemTable s, d;
    test::FillSample(s);
    DefineDest(d);
    EXPECT_THROW(CopyWithScript(s, d, "Title=Name", true), EAbort);
    EXPECT_EQ(d.RecordCount(), 2);
}

TEST(TableCopyTest, ByFields) {
    TMemTable s;
    test::FillSample(s);
    struct Case {
        bool byName;
        int64_t limit;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {true, -1, {"|||plain", "|||a;b\r\nc", "|||<b> & </b>"}},
        {false, -1, {"Apple|3|1.5|plain", "Say \"hi\"|-1|0.25|a;b\r\nc", "|||<b> & </b>"}},
        {false, 1, {"Say \"hi\"|-1|0.25|a;b\r\nc"}},
    };
    for (const auto& c : cases) {
        TMemTable d;
        d.FieldDefs().Add("Title", TFieldType::ftString, 30);
        d.FieldDefs().Add("Amount", TFieldType::ftFloat);
        d.FieldDefs().Add("Cost", TFieldType::ftFloat);
        d.FieldDefs().Add("Note", TFieldType::ftMemo, 10);
        s.First();
        s.Next();
        CopyByFields(s, d, c.byName, c.limit, true);
        EXPECT_EQ(Rows(d), c.rows) << c.byName << c.limit;
    }
}

TEST(TableCopyTest, NoPairsCopiesNothing) {
    TMemTable s, d;
    test::FillSample(s);
    d.FieldDefs().Add("Other", TFieldType::ftString, 5);
    EXPECT_EQ(CopyByFields(s, d, true, -1, true), 0);
    EXPECT_EQ(d.RecordCount(), 0);
}

TEST(TableCopyTest, ProposalFromClosedDatasets) {
    TMemTable s, d;
    test::DefineSample(s);
    DefineDest(d);
    d.FieldDefs().Add("NAME", TFieldType::ftString, 5);
    EXPECT_EQ(ProposeCopyScript(s, d), "Title=\"\"\r\nAmount=0.0\r\nCount=0\r\nNote=Note\r\nNAME=NAME\r\n");
}

}  // namespace
}  // namespace korvex
