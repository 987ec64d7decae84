#include "structure/StructerTables.h"

#include <gtest/gtest.h>

#include "foundation/TextScan.h"

namespace korvex {
namespace {

const char* const kOrders =
    "[ORDERS]\r\n"
    "Field00=\"ID\";+;0;R;\"\"\r\n"
    "Field01=\"CUST\";A;12;;\"\"\r\n"
    "Field02=\"NOTE\";M;20;;\"\"\r\n"
    "Ix00=\"\";\"ID;CUST\";PU\r\n"
    "Ix01=\"ByCustomerAndMore17\";\"CUST\";C\r\n"
    "Ix02=\"Desc\";\"NOTE;ID\";UDC\r\n";

// Loaded and written back: keys, indexes and options survive; the long index name is cut to 16.
TEST(StructerTables, DefinitionTextRoundTrip) {
    TStructerTables t;
    t.LoadDefinitionText(kOrders);
    EXPECT_EQ(t.Structure().RecordCount(), 3);
    EXPECT_EQ(t.Indexes().RecordCount(), 2);  // the primary index is the Key flags
    EXPECT_FALSE(t.Modified());
    EXPECT_EQ(t.GetDefinitionText(),
              "Field00=\"ID\";+;0;R;\"\"\r\n"
              "Field01=\"CUST\";A;12;;\"\"\r\n"
              "Field02=\"NOTE\";M;20;;\"\"\r\n"
              "Ix00=\"\";\"ID;CUST\";PU\r\n"
              "Ix01=\"ByCustomerAndMor\";\"CUST\";C\r\n"
              "Ix02=\"Desc\";\"NOTE;ID\";UDC\r\n");
}

// Only the leading run of Key rows forms the key; a text without a header reads as [NEW].
TEST(StructerTables, KeyOnlyFromTheLeadingRun) {
    TStructerTables t;
    t.LoadDefinitionText("Field00=\"A\";I;0;;\"\"\r\nField01=\"B\";I;0;;\"\"\r\nField02=\"C\";I;0;;\"\"\r\n");
    TMemTable& s = t.Structure();
    s.SetRecNo(3);
    s.Edit();
    s.FieldByName("Key").SetAsBoolean(true);
    s.Post();
    EXPECT_TRUE(t.Modified());
    EXPECT_EQ(t.GetDefinitionText().find("Ix"), std::string::npos);
    s.SetRecNo(1);
    s.Edit();
    s.FieldByName("Key").SetAsBoolean(true);
    s.Post();
    EXPECT_NE(t.GetDefinitionText().find("Ix00=\"\";\"A\";PU"), std::string::npos);
    EXPECT_EQ(s.RecNo(), 1);  // writing keeps the current row
}

TEST(StructerTables, TypeColumnTakesLettersAndNamePrefixes) {
    struct Case { const char* typed; const char* shown; TFieldType type; bool known; };
    for (const Case& c : {Case{"m", "Memo", TFieldType::ftMemo, true}, Case{"str", "String", TFieldType::ftString, true},
                          Case{"A", "String", TFieldType::ftString, true}, Case{"+", "AutoInc", TFieldType::ftAutoInc, true},
                          Case{"sMALL", "Smallint", TFieldType::ftSmallint, true}, Case{"x", "x", TFieldType::ftString, false},
                          Case{"zzz", "zzz", TFieldType::ftString, false}}) {
        TStructerTables t;
        std::string unknown;
        t.OnUnknownType = [&](const std::string& text) { unknown = text; };
        TMemTable& s = t.Structure();
        s.AppendRecord({TValue::Integer(1), TValue::Text("F"), TValue::Integer(1), TValue::Text("String"),
                        TValue::Integer(5), TValue::Boolean(false), TValue::Boolean(false), TValue::Integer(0)});
        s.Edit();
        s.FieldByName("TypName").SetAsString(c.typed);
        s.Post();
        EXPECT_EQ(s.FieldByName("TypName").AsString(), c.shown) << c.typed;
        EXPECT_EQ(static_cast<TFieldType>(s.FieldByName("Typ").AsInteger()), c.type) << c.typed;
        EXPECT_EQ(unknown.empty(), c.known) << c.typed;
    }
}

// A number field's digits are written back; a new Float row gets the usual 15 digits.
TEST(StructerTables, NumberDigitsSurviveTheEditor) {
    TStructerTables t;
    TFieldDef amount{"AMOUNT", TFieldType::ftFloat, 2, 10};
    TFieldDef rate{"RATE", TFieldType::ftFloat, 0, 0};
    t.LoadDefinitions({amount, rate}, {});
    const std::string text = t.GetDefinitionText();
    EXPECT_NE(text.find("Field00=\"AMOUNT\";F;2+10;;"), std::string::npos) << text;
    EXPECT_NE(text.find("Field01=\"RATE\";F;0+15;;"), std::string::npos) << text;
}

TEST(StructerTables, FieldListsAndMoves) {
    struct Case { const char* list; std::vector<std::string> add; const char* result; };
    for (const Case& c : {Case{"ID;NAME", {"id"}, "ID;NAME"}, Case{";;A;;B;", {}, "A;B"},
                          Case{"", {"A", "B", "a"}, "A;B"}, Case{"A", {"C"}, "A;C"}})
        EXPECT_EQ(TStructerTables::AddFieldsToList(c.list, c.add), c.result) << c.list;

    TStructerTables t;
    t.LoadDefinitionText(kOrders);
    t.Structure().SetRecNo(1);
    EXPECT_FALSE(t.MoveRow(-1));
    EXPECT_TRUE(t.MoveRow(1));
    EXPECT_EQ(t.Structure().RecNo(), 2);
    EXPECT_EQ(t.FieldNames(), (std::vector<std::string>{"CUST", "ID", "NOTE"}));
    EXPECT_EQ(t.Structure().FieldByName("Order").AsInteger(), 1);  // the values moved with the row
    EXPECT_FALSE(t.MoveRow(2));
}

TEST(StructerTables, BadFieldLineIsRefusedByName) {
    TStructerTables t;
    EXPECT_THROW(t.LoadDefinitionText("[T]\r\nField00=\"A\";?;0;;\"\"\r\n"), ETextError);
}

}  // namespace
}  // namespace korvex
