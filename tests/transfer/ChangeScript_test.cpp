#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/DataSet.h"
#include "foundation/Errors.h"
#include "foundation/MemoryStream.h"
#include "transfer/CSNVStreamer.h"
#include "transfer/ChangeApply.h"
#include "transfer/ChangeScriptRunner.h"
#include "TransferTables.h"

namespace korvex {
namespace {

using test::Dump;
using test::MakeTable;

const std::vector<test::TCol> kCols = {
    {"ID", TFieldType::ftInteger},   {"NAME", TFieldType::ftString, 20},
    {"PRICE", TFieldType::ftFloat},  {"STAMP", TFieldType::ftDateTime},
    {"OK", TFieldType::ftBoolean},   {"NOTE", TFieldType::ftMemo},
};

const test::TRows kRows = {
    {"1", "Smith", "1.25", "05.03.2001 09:05:03", "True", "memo one"},
    {"2", "Brown", "", "", "False", ""},
};

// A table whose edits are recorded the way the table window wires its change log.
struct TLogged {
    std::unique_ptr<TMemTable> Table = MakeTable(kCols, kRows);
    TMemoryStream Log;
    TCSNVStreamer Streamer{Log, *Table};

    TLogged() {
        auto key = [](TDataSet& d) { return d.Fields(0).AsString(); };
        Table->BeforeEdit = [=, this](TDataSet& d) { Streamer.BeginChange(key(d)); };
        Table->BeforePost = [=, this](TDataSet& d) { Streamer.EndChange(key(d)); };
        Table->AfterInsert = [this](TDataSet&) { Streamer.ClearChange(); };
        Table->AfterCancel = [this](TDataSet&) { Streamer.ClearChange(); };
        Table->BeforeDelete = [=, this](TDataSet& d) { Streamer.WriteDeletion(key(d)); };
    }
    void Edit(int recNo, const char* field, const char* text) {
        Table->SetRecNo(recNo);
        Table->Edit();
        Table->FieldByName(field).SetAsString(text);
        Table->Post();
    }
};

TEST(CSNVStreamer, RecordsEditsAsScriptLines) {
    struct Case {
        const char* name;
        std::function<void(TLogged&)> act;
        const char* script;
    };
    const Case cases[] = {
        {"second field", [](TLogged& l) { l.Edit(1, "NAME", "Jones"); },
         "*\"1\": (NAME=\"Jones\")\r\n"},
        {"nothing changed", [](TLogged& l) { l.Edit(1, "NAME", "Smith"); }, ""},
        {"key changed", [](TLogged& l) { l.Edit(1, "ID", "2"); }, "!\"1\": (ID=2)\r\n"},
        {"fraction and time", [](TLogged& l) {
             l.Edit(2, "PRICE", "0.5");
             l.Edit(2, "STAMP", "31.12.1999 23:59:58");
         },
         "*\"2\": (PRICE=0.5)\r\n*\"2\": (STAMP=\"31.12.1999 23:59:58\")\r\n"},
        {"null number", [](TLogged& l) { l.Edit(1, "PRICE", ""); }, "*\"1\": (PRICE=%)\r\n"},
        {"memo", [](TLogged& l) { l.Edit(1, "NOTE", "other"); }, "*\"1\": (NOTE=*)\r\n"},
        {"deletion", [](TLogged& l) { l.Table->First(); l.Table->Delete(); }, "-\"1\"\r\n"},
        {"insertion", [](TLogged& l) {
             l.Table->Append();
             l.Table->FieldByName("ID").SetAsInteger(3);
             l.Table->FieldByName("NAME").SetAsString("Say \"hi\"");
             l.Table->Post();
         },
         "+\"3\": (ID=3, NAME=\"Say \"\"hi\"\"\", PRICE=%, STAMP=\"\", OK=0, NOTE=*)\r\n"},
    };
    for (const auto& c : cases) {
        TLogged logged;
        c.act(logged);
        EXPECT_EQ(logged.Log.Data(), c.script) << c.name;
    }
}

// Editing one copy while logging, then running the log on another copy, gives equal tables.
TEST(ChangeScript, LogAppliedToACopyReproducesTheEdits) {
    TLogged logged;
    logged.Edit(1, "NAME", "Jones\r\n(second line)");
    logged.Edit(2, "PRICE", "-2.125");
    logged.Edit(2, "STAMP", "29.02.2000 00:00:01.5");
    logged.Edit(1, "OK", "False");
    logged.Table->Append();
    logged.Table->FieldByName("ID").SetAsInteger(7);
    logged.Table->FieldByName("OK").SetAsBoolean(true);  // a null logical is written as 0
    logged.Table->Post();
    logged.Table->SetRecNo(2);
    logged.Table->Delete();

    auto copy = MakeTable(kCols, kRows);
    std::vector<std::string> keyMap;
    TMemoryStream script(logged.Log.Data());
    EXPECT_EQ(RunChangeScript(*copy, script, keyMap, {}), 6);
    EXPECT_EQ(Dump(*copy), Dump(*logged.Table));
    EXPECT_TRUE(keyMap.empty());
}

TEST(ChangeScript, FieldListsAssignByKind) {
    struct Case {
        const char* list;
        const char* row;  // ID|NAME|PRICE|STAMP|OK|NOTE after the assignment to record 1
    };
    const Case cases[] = {
        {"NAME=\"a, b\", PRICE=3.5", "1|a, b|3.5|05.03.2001 09:05:03|True|<memo one>"},
        {"PRICE=&, OK=0", "1|Smith||05.03.2001 09:05:03|False|<memo one>"},
        {"OK=, STAMP=", "1|Smith|1.25|||<memo one>"},
        {"NOTE=*", "1|Smith|1.25|05.03.2001 09:05:03|True|<memo one>"},
        {"NOTE=\"$B:aGk=\"", "1|Smith|1.25|05.03.2001 09:05:03|True|<hi>"},
        {"NOTE=\"*\"", "1|Smith|1.25|05.03.2001 09:05:03|True|<*>"},
        {"STAMP=\"1.2.2003\"", "1|Smith|1.25|01.02.2003 00:00:00|True|<memo one>"},
        {"UNKNOWN=5, NAME=x", "1|x|1.25|05.03.2001 09:05:03|True|<memo one>"},
    };
    for (const auto& c : cases) {
        auto t = MakeTable(kCols, {kRows[0]});
        t->Edit();
        SetFieldsFromList(*t, c.list);
        t->Post();
        EXPECT_EQ(Dump(*t), std::string(c.row) + "\n") << c.list;
    }
}

TEST(ChangeScript, ApplyingSingleLines) {
    auto t = MakeTable(kCols, kRows);
    TField& key = t->Fields(0);
    EXPECT_FALSE(ApplyChangeLine(*t, "*\"9\": (NAME=\"x\")", key).Applied);
    EXPECT_FALSE(ApplyChangeLine(*t, "-\"abc\"", key).Applied);
    EXPECT_FALSE(ApplyChangeLine(*t, "!\"1\": (ID=5)", key).Applied);
    EXPECT_FALSE(ApplyChangeLine(*t, "* 1: (NAME=\"x\")", key).Applied);
    EXPECT_TRUE(ApplyChangeLine(*t, "* \"2\": (NAME=\"Green\")", key).Applied);
    EXPECT_THROW(ApplyChangeLine(*t, "*\"'1'\": (NAME=\"x\")", key), Exception);
    EXPECT_THROW(ApplyChangeLine(*t, "*\"1\": (STAMP=\"31.2.2001\")", key), Exception);
    EXPECT_EQ(t->State(), TDataSetState::dsBrowse);  // the failed edit was cancelled
    EXPECT_EQ(Dump(*t), "1|Smith|1.25|05.03.2001 09:05:03|True|<memo one>\n"
                        "2|Green|||False|<>\n");
}

TEST(ChangeScript, KeyMapRenamesLaterLines) {
    const std::vector<test::TCol> cols = {{"ID", TFieldType::ftAutoInc},
                                          {"NAME", TFieldType::ftString, 20}};
    auto t = MakeTable(cols, {{"", "a"}, {"", "b"}});
    const std::string text =
        "# added elsewhere as 40, here it gets the next number\r\n"
        "+\"40\": (ID=40, NAME=\"new\")\r\n"
        "*\"40\": (NAME=\"renamed\")\r\n"
        "*\"1\": (NAME=\"via map\")\r\n";
    std::vector<std::string> keyMap = {"\"1\"=\"2\""};
    TMemoryStream script(text);
    EXPECT_EQ(RunChangeScript(*t, script, keyMap, {}), 3);
    EXPECT_EQ(Dump(*t), "1|a\n2|via map\n3|renamed\n");
    EXPECT_EQ(keyMap.back(), "\"40\"=\"3\"");
}

TEST(ChangeScript, RunnerSwitchesHooksAndJoinedLines) {
    const std::string text =
        "+\"3\": (ID=3, NAME=\"x\")\r\n"
        "-\"1\"\r\n"
        "!\"2\": (ID=5)\r\n"
        "*\"2\": (NAME=\"two\r\nlines (really\")\r\n"
        "*\"2\": (NAME=\"never closed\r\n";
    struct Case {
        const char* name;
        TChangeScriptOptions options;
        int applied;
        const char* dump;
    };
    TChangeScriptOptions noAdd;
    noAdd.AllowAdditions = false;
    TChangeScriptOptions noDel;
    noDel.AllowDeletions = false;
    TChangeScriptOptions deny;
    deny.Confirm = [](TDataSet&, std::string& line) { return line[0] != '-'; };
    TChangeScriptOptions stop;
    stop.Ask = [](const std::string& line) { return line[0] == '!' ? TLineAnswer::Stop : TLineAnswer::Apply; };
    TChangeScriptOptions edit;
    edit.Confirm = [](TDataSet&, std::string& line) {
        if (line[0] == '+') line = "+\"3\": (ID=3, NAME=\"edited\")";
        return true;
    };
    const Case cases[] = {
        {"all", {}, 3, "2|two\r\nlines (really\n3|x\n"},
        {"no additions", noAdd, 2, "2|two\r\nlines (really\n"},
        {"no deletions", noDel, 2, "1|Smith\n2|two\r\nlines (really\n3|x\n"},
        {"confirm denies", deny, 2, "1|Smith\n2|two\r\nlines (really\n3|x\n"},
        {"ask stops", stop, 2, "2|Brown\n3|x\n"},
        {"confirm edits", edit, 3, "2|two\r\nlines (really\n3|edited\n"},
    };
    for (const auto& c : cases) {
        auto t = MakeTable({{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString, 40}},
                           {{"1", "Smith"}, {"2", "Brown"}});
        std::vector<std::string> keyMap;
        TMemoryStream script(text);
        EXPECT_EQ(RunChangeScript(*t, script, keyMap, c.options), c.applied) << c.name;
        EXPECT_EQ(Dump(*t), c.dump) << c.name;
    }
}

// A stream that hands out one byte per read, so line ends fall across pieces.
class TTrickleStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    size_t Read(void* buffer, size_t count) override {
        return TMemoryStream::Read(buffer, count > 0 ? 1 : 0);
    }
};

TEST(ChangeScript, LineEndsSplitBetweenReadsCountOnce) {
    auto t = MakeTable({{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString, 40}},
                       {{"1", "a"}, {"2", "b"}});
    TTrickleStream script("*\"1\": (NAME=\"x\")\r\n\r\n*\"2\": (NAME=\"y\")\r*\"1\": (NAME=\"z\")");
    std::vector<std::string> keyMap;
    EXPECT_EQ(RunChangeScript(*t, script, keyMap, {}), 3);
    EXPECT_EQ(Dump(*t), "1|z\n2|y\n");
}

}  // namespace
}  // namespace korvex
