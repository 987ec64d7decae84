#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/DataSet.h"
#include "foundation/Errors.h"
#include "preload/DbPreLoad.h"
#include "../transfer/TransferTables.h"
#include "PlfTestUtil.h"

namespace korvex {
namespace {

using test::Dump;
using test::MakeTable;

const std::vector<test::TCol> kCols = {
    {"ID", TFieldType::ftAutoInc},   {"NAME", TFieldType::ftString, 20},
    {"N", TFieldType::ftInteger},    {"PRICE", TFieldType::ftFloat},
    {"OK", TFieldType::ftBoolean},   {"DAY", TFieldType::ftDate},
    {"AT", TFieldType::ftTime},      {"STAMP", TFieldType::ftDateTime},
    {"NOTE", TFieldType::ftMemo},
};

const test::TRows kRows = {
    {"", "a \"q\"; b", "-7", "2", "True", "05.03.2001", "09:05:03", "05.03.2001 09:05:03", "memo\r\n;x"},
    {"", "", "", "1.5", "False", "", "23:59:59.250", "", ""},
    {"", "NULL", "0", "1.23456", "", "29.02.2000", "", "31.12.1999 00:00:00", ""},
};

TEST(PlfTableText, TextOfATableByteForByte) {
    auto t = MakeTable(kCols, kRows);
    EXPECT_EQ(TableToPlfText(*t),
              "@NAME;N;PRICE;OK;DAY;AT;STAMP;NOTE\r\n"
              "\"a \"\"q\"\"; b\";-7;2.0;1;05.03.2001;09:05:03;05.03.2001 09:05:03;$B:bWVtbw0KO3g=\r\n"
              "NULL;NULL;1.50;0;NULL;23:59:59.250;NULL;NULL\r\n"
              "\"NULL\";0;1.234560;NULL;29.02.2000;NULL;31.12.1999 00:00:00;NULL\r\n");
}

TEST(PlfTableText, TablesRoundTripThroughAFile) {
    test::TTempDir dir;
    const std::string file = dir.File("tables.plf");
    auto source = MakeTable(kCols, kRows);
    source->SetRecNo(2);
    {
        TDbPreLoadWriter w(file);
        w.AddTable("/some/folder/Orders.db", *source);
        w.AddTable("Other.DB", *source, {"N", "NAME"});
    }
    EXPECT_EQ(source->RecNo(), 2);  // the position is kept
    TDbPreLoadReader r(file);
    EXPECT_EQ(r.Names(0), "ORDERS");
    auto copy = MakeTable(kCols);
    ASSERT_TRUE(r.LoadTable("orders.db", *copy));
    EXPECT_EQ(Dump(*copy), Dump(*source));
    auto part = MakeTable(kCols);
    ASSERT_TRUE(r.LoadTable("x/OTHER", *part));
    EXPECT_EQ(Dump(*part), "1|a \"q\"; b|-7||||||<>\n2||||||||<>\n3|NULL|0||||||<>\n");
    EXPECT_FALSE(r.LoadTable("missing.db", *part));
}

TEST(PlfTableText, AutoincrementOnlyTablesWriteNoItem) {
    test::TTempDir dir;
    auto t = MakeTable({{"ID", TFieldType::ftAutoInc}}, {{""}});
    TDbPreLoadWriter w(dir.File("a.plf"));
    w.AddTable("T.db", *t);
    EXPECT_EQ(w.Count(), 0);
}

TEST(PlfTableText, LenientReading) {
    const struct { const char* name; const char* text; const char* dump; } cases[] = {
        {"unknown and autoincrement columns skipped", "@ID;WHAT;NAME\r\n77;\"skip\";\"kept\"\r\n",
         "1|kept|||||||<>\n"},
        {"no @ and spaces around names", " NAME ;\tN\r\nx;5\r\n", "1|x|5||||||<>\n"},
        {"quoted NULL is text, bare NULL is null", "@NAME;N\r\n\"NULL\";NULL\r\n",
         "1|NULL|||||||<>\n"},
        {"fewer values than columns", "@NAME;N;PRICE\r\n\"only\"\r\n", "1|only|||||||<>\n"},
        {"unclosed quote runs to the end", "@NAME;N\r\n\"open;5\r\n", "1|open;5|||||||<>\n"},
        {"controls before values", "@NAME;N\r\n \t\"x\" ; \t9\r\n", "1|x|9||||||<>\n"},
        {"$B into a non-blob field is dropped", "@NAME;NOTE\r\n$b:eA==;$B:eA==\r\n",
         "1||||||||<x>\n"},
        {"unreadable values leave fields", "@PRICE;OK;DAY;AT\r\n1,5;x;31.02.2001;25:00:00\r\n",
         "1||||||||<>\n"},
        {"logical digits", "@OK\r\n7\r\n0\r\n", "1||||True||||<>\n2||||False||||<>\n"},
        {"two-digit year, time only", "@DAY;AT;STAMP\r\n5.3.01;9:05:03;05.03.2001 9:05\r\n",
         "1|||||05.03.2001|09:05:03|05.03.2001 00:00:00|<>\n"},
        {"empty lines skipped", "@N\r\n\r\n1\r\n\r\n", "1||1||||||<>\n"},
    };
    for (const auto& c : cases) {
        auto t = MakeTable(kCols);
        EXPECT_TRUE(LoadPlfText(*t, c.text)) << c.name;
        EXPECT_EQ(Dump(*t), c.dump) << c.name;
    }
    auto t = MakeTable(kCols);
    EXPECT_FALSE(LoadPlfText(*t, "@ID;NOPE\r\n1;2\r\n"));
}

TEST(PlfTableText, AFailingRecordStopsTheLoadAndEarlierOnesStay) {
    auto t = MakeTable({{"K", TFieldType::ftInteger}, {"S", TFieldType::ftString, 2}}, {}, "K");
    EXPECT_THROW(LoadPlfText(*t, "@K;S\r\n1;\"ab\"\r\n2;\"too long\"\r\n3;\"c\"\r\n"), Exception);
    EXPECT_EQ(Dump(*t), "1|ab\n");
    EXPECT_EQ(t->State(), TDataSetState::dsBrowse);
}

}  // namespace
}  // namespace korvex
