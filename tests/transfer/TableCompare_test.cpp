#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/DataSet.h"
#include "foundation/Errors.h"
#include "foundation/MemoryStream.h"
#include "transfer/TableCompare.h"
#include "TransferTables.h"

namespace korvex {
namespace {

using test::Dump;
using test::MakeTable;
using test::TRows;

const std::vector<test::TCol> kCols = {{"ID", TFieldType::ftInteger},
                                       {"NAME", TFieldType::ftString, 20},
                                       {"QTY", TFieldType::ftFloat},
                                       {"NOTE", TFieldType::ftMemo}};

std::string Compare(TDataSet& s, TDataSet& d, const std::string& key = "ID") {
    TMemoryStream out;
    CompareTables(s, d, key, out);
    return out.Data();
}

TEST(TableCompare, ScriptsOfKeySets) {
    struct Case {
        const char* name;
        TRows source, destination;
        const char* script;
    };
    const Case cases[] = {
        {"example key sets",
         {{"1", "a", "1", ""}, {"2", "b", "", ""}, {"4", "d", "4", ""}},
         {{"2", "b", "", ""}, {"3", "c", "", "m"}, {"4", "D", "4", ""}},
         "-\"1\"\r\n+\"3\": (ID=3, NAME=\"c\", NOTE=\"$B:bQ==\")\r\n*\"4\": (NAME=\"D\")\r\n"},
        {"identical", {{"1", "a", "1.5", "x"}}, {{"1", "a", "1.5", "x"}}, ""},
        {"numeric order 9 before 10",
         {{"9", "a", "", ""}, {"10", "b", "", ""}},
         {{"10", "b", "", ""}},
         "-\"9\"\r\n"},
        {"empty source", {}, {{"5", "e", "0.5", ""}}, "+\"5\": (ID=5, NAME=\"e\", QTY=0.5)\r\n"},
        {"empty destination", {{"5", "e", "", ""}}, {}, "-\"5\"\r\n"},
        {"blob of the same size", {{"1", "a", "", "xy"}}, {{"1", "a", "", "zz"}}, ""},
        {"blob of another size", {{"1", "a", "", "xy"}}, {{"1", "a", "", "x"}},
         "*\"1\": (NOTE=\"$B:eA==\")\r\n"},
    };
    for (const auto& c : cases) {
        auto s = MakeTable(kCols, c.source, "ID");
        auto d = MakeTable(kCols, c.destination, "ID");
        EXPECT_EQ(Compare(*s, *d), c.script) << c.name;
    }
}

TEST(TableCompare, TextKeysCompareAsTexts) {
    const std::vector<test::TCol> cols = {{"K", TFieldType::ftString, 5}, {"V", TFieldType::ftInteger}};
    auto s = MakeTable(cols, {{"10", "1"}, {"9", "1"}}, "K");
    auto d = MakeTable(cols, {{"10", "2"}, {"9", "1"}}, "K");
    EXPECT_EQ(Compare(*s, *d, "K"), "*\"10\": (V=2)\r\n");
}

TEST(TableCompare, ApplyingTheResultMakesASecondCompareEmpty) {
    auto s = MakeTable(kCols, {{"1", "a", "1", ""}, {"2", "b", "", ""}, {"4", "d", "4", ""},
                               {"6", "f", "6", ""}},
                       "ID");
    auto d = MakeTable(kCols, {{"2", "b", "2.25", ""}, {"3", "c \"q\", (x", "", ""},
                               {"4", "D", "", ""}, {"7", "two\r\nlines", "7", ""}},
                       "ID");
    std::string script = Compare(*s, *d);
    EXPECT_EQ(ApplyCompareResult(*s, s->Fields(0), script), 6);
    EXPECT_EQ(script, "");
    EXPECT_EQ(Compare(*s, *d), "");
    EXPECT_EQ(Dump(*s), Dump(*d));
}

TEST(TableCompare, ExchangedSidesGiveTheInverseScript) {
    auto a = MakeTable(kCols, {{"1", "a", "", ""}, {"2", "b", "", ""}});
    auto b = MakeTable(kCols, {{"2", "B", "", ""}, {"3", "c", "", ""}});
    EXPECT_EQ(Compare(*a, *b), "-\"1\"\r\n*\"2\": (NAME=\"B\")\r\n+\"3\": (ID=3, NAME=\"c\")\r\n");
    EXPECT_EQ(Compare(*b, *a), "+\"1\": (ID=1, NAME=\"a\")\r\n*\"2\": (NAME=\"b\")\r\n-\"3\"\r\n");
}

TEST(TableCompare, ApplyStopsAtTheFailingLine) {
    auto s = MakeTable(kCols, {{"1", "a", "", ""}});
    std::string script = "*\"1\": (NAME=\"x\")\r\n*\"'1'\": (NAME=\"y\")\r\n-\"1\"\r\n";
    EXPECT_THROW(ApplyCompareResult(*s, s->Fields(0), script), Exception);
    EXPECT_EQ(script, "*\"'1'\": (NAME=\"y\")\r\n-\"1\"\r\n");
    EXPECT_EQ(Dump(*s), "1|x||<>\n");
}

TEST(TableCompare, PositionsAreKept) {
    auto s = MakeTable(kCols, {{"1", "a", "", ""}, {"2", "b", "", ""}});
    auto d = MakeTable(kCols, {{"2", "c", "", ""}});
    s->Last();
    Compare(*s, *d);
    EXPECT_EQ(s->Fields(0).AsString(), "2");
}

TEST(TableCompare, KeyFieldRules) {
    const std::vector<test::TCol> cols = {{"A", TFieldType::ftInteger}, {"B", TFieldType::ftString, 5}};
    auto keyed = MakeTable(cols, {}, "A");
    auto compound = MakeTable(cols, {}, "A;B");
    auto plain = MakeTable(cols);
    auto other = MakeTable({{"X", TFieldType::ftInteger}});
    const auto key = [](TDataSet& s, bool sTable, TDataSet& d, bool dTable) {
        try {
            const TCompareKeyChoice c = ChooseCompareKey({&s, sTable}, {&d, dTable});
            std::string out = c.Key;
            for (const auto& n : c.Candidates) out += "?" + n;
            return c.Preselected.empty() ? out : out + "!" + c.Preselected;
        } catch (const Exception& e) {
            return std::string(e.what());
        }
    };
    const std::string needOne = "Tables must have 1 (same) key field !";
    EXPECT_EQ(key(*keyed, true, *plain, true), "A");
    EXPECT_EQ(key(*compound, true, *keyed, true), needOne);
    EXPECT_EQ(key(*plain, true, *keyed, true), needOne);
    EXPECT_EQ(key(*plain, false, *keyed, true), "A");            // query against a table
    EXPECT_EQ(key(*plain, false, *compound, true), needOne);
    EXPECT_EQ(key(*plain, false, *plain, false), "?A?B!A");      // the user picks
    EXPECT_EQ(key(*other, false, *keyed, true), "Tables are completely different!");
}

}  // namespace
}  // namespace korvex
