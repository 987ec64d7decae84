#include "engine/sql/SqlValues.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/EngineError.h"
#include "engine/sql/SqlDateText.h"

namespace korvex {
namespace {

TSqlCell Real(double d) {
    TSqlCell c;
    c.Type = SQLITE_FLOAT;
    c.Float = d;
    return c;
}

TSqlCell Text(std::string_view s) {
    TSqlCell c;
    c.Type = SQLITE_TEXT;
    c.Bytes = s;
    return c;
}

TFieldDef Def(TFieldType type, int size = 0, int precision = 0) {
    TFieldDef d;
    d.Name = "F";
    d.DataType = type;
    d.Size = size;
    d.Precision = precision;
    return d;
}

TEST(SqlValues, NumbersGoBackToTheFieldsKind) {
    EXPECT_EQ(ValueFromCell(Real(1), Def(TFieldType::ftBCD, 0, 8), 0), TValue::Decimal("1"));
    EXPECT_EQ(ValueFromCell(Real(1.5), Def(TFieldType::ftBCD, 2, 8), 0), TValue::Decimal("1.50"));
    EXPECT_EQ(ValueFromCell(Text(" 42 "), Def(TFieldType::ftInteger), 0), TValue::Integer(42));
    EXPECT_EQ(ValueFromCell(Real(3), Def(TFieldType::ftSmallint), 0), TValue::Integer(3));
    EXPECT_EQ(ValueFromCell(Text("true"), Def(TFieldType::ftBoolean), 0), TValue::Boolean(true));
    EXPECT_THROW(ValueFromCell(Text("4x"), Def(TFieldType::ftFloat), 0), EDBEngineError);
    EXPECT_THROW(ValueFromCell(Real(2.5), Def(TFieldType::ftInteger), 0), EDBEngineError);
}

TEST(SqlDateText, LiteralsAndIsoForms) {
    const struct { const char* Text; const char* Iso; } dates[] = {
        {"3/1/2024", "2024-03-01"}, {"01.03.2024", "2024-03-01"}, {"2024-3-1", "2024-03-01"},
        {"12/31/99", "1999-12-31"}, {"1/2/05", "2005-01-02"}};
    for (const auto& d : dates) {
        const auto days = ParseSqlDate(d.Text);
        ASSERT_TRUE(days) << d.Text;
        EXPECT_EQ(IsoDate(*days), d.Iso);
    }
    EXPECT_FALSE(ParseSqlDate("2/30/2024"));
    EXPECT_FALSE(ParseSqlDate("2024/03"));
    EXPECT_EQ(IsoTime(*ParseSqlTime("8:05 PM")), "20:05:00");
    EXPECT_EQ(IsoTime(*ParseSqlTime("12:00:01.5")), "12:00:01.500");
    EXPECT_FALSE(ParseSqlTime("24:00"));
    EXPECT_EQ(IsoTimestamp(*ParseSqlTimestamp("2024-01-02T03:04:05")), "2024-01-02 03:04:05");
}

}  // namespace
}  // namespace korvex
