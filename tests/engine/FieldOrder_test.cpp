#include <gtest/gtest.h>

#include "engine/EngineError.h"
#include "engine/MemTable.h"

namespace korvex {
namespace {

// Moving fields changes their order in Fields only: values, edits, required checks and
// Locate still find each field's own value.
TEST(FieldOrderTest, MovedFieldsKeepTheirValues) {
    TMemTable t;
    t.FieldDefs().Add("A", TFieldType::ftInteger, 0, true);
    t.FieldDefs().Add("B", TFieldType::ftString, 5);
    t.FieldDefs().Add("C", TFieldType::ftString, 5);
    t.Open();
    t.AppendRecord({TValue::Integer(1), TValue::Text("b1"), TValue::Text("c1")});
    t.AppendRecord({TValue::Integer(2), TValue::Text("b2"), TValue::Text("c2")});

    t.FieldByName("C").SetIndex(0);
    ASSERT_EQ(t.Fields(0).FieldName(), "C");
    EXPECT_EQ(t.Fields(1).FieldName(), "A");
    EXPECT_EQ(t.Fields(2).Index(), 2);
    EXPECT_TRUE(t.Locate("C", TValue::Text("c1")));
    EXPECT_EQ(t.FieldByName("A").AsInteger(), 1);
    EXPECT_EQ(t.Fields(0).AsString(), "c1");

    t.Edit();
    t.Fields(0).SetAsString("cx");
    t.Post();
    EXPECT_EQ(t.FieldByName("C").AsString(), "cx");
    EXPECT_EQ(t.FieldByName("B").AsString(), "b1");

    t.Append();
    t.FieldByName("C").SetAsString("c3");
    EXPECT_THROW(t.Post(), EDBEngineError);  // A is required
    t.Cancel();
    EXPECT_THROW(t.MoveField(0, 3), EDBEngineError);
}

}  // namespace
}  // namespace korvex
