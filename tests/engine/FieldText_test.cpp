#include "engine/FieldText.h"

#include <gtest/gtest.h>

#include "engine/DateUtil.h"
#include "engine/EngineError.h"

namespace korvex {
namespace {

TFieldDef Def(TFieldType type, int size = 0, int precision = 0) {
    TFieldDef def;
    def.Name = "F";
    def.DataType = type;
    def.Size = size;
    def.Precision = precision;
    return def;
}

int64_t Stamp(int y, int m, int d, int hh, int mm, int ss, int ms = 0) {
    return static_cast<int64_t>(DaysFromCivil(y, m, d)) * kMsecsPerDay +
           ((hh * 60 + mm) * 60 + ss) * 1000 + ms;
}

TEST(FieldText, ValuesAsText) {
    struct Case {
        TValue value;
        const char* text;
    };
    const Case cases[] = {
        {TValue(), ""},
        {TValue::Boolean(true), "True"},
        {TValue::Boolean(false), "False"},
        {TValue::Integer(-32768), "-32768"},
        {TValue::Float(0.1), "0.1"},
        {TValue::Float(1e-7), "1e-07"},
        {TValue::Float(123456789012.5), "123456789012.5"},
        {TValue::Float(1e300), "1e+300"},
        {TValue::Float(-2.5), "-2.5"},
        {TValue::Float(100), "100"},
        {TValue::Decimal("-12345678901234567890.125"), "-12345678901234567890.125"},
        {TValue::Date(DaysFromCivil(2024, 2, 29)), "29.02.2024"},
        {TValue::Date(DaysFromCivil(2000, 2, 29)), "29.02.2000"},
        {TValue::Date(DaysFromCivil(1, 1, 1)), "01.01.0001"},
        {TValue::Time(0), "00:00:00"},
        {TValue::Time(((23 * 60 + 59) * 60 + 59) * 1000), "23:59:59"},
        {TValue::Time(1234), "00:00:01.234"},
        {TValue::DateTime(Stamp(1999, 12, 31, 23, 5, 7)), "31.12.1999 23:05:07"},
        {TValue::Text("Nov\xe1k"), "Nov\xe1k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ValueToText(c.value), c.text);
    }
}

TEST(FieldText, ShortestFloatTextReadsBack) {
    const double values[] = {0.1, 0.2 + 0.1, 1e-7, 1.0 / 3, 6.02214076e23, -1e-300, 1234.5678};
    const TFieldDef def = Def(TFieldType::ftFloat);
    for (double v : values) {
        const std::string text = FloatToText(v);
        EXPECT_EQ(ValueFromText(def, text).AsFloat(), v) << text;
    }
}

// The general format other readers print: plain digits up to 15 of them before the point,
// an exponent only below 1e-4 or from 1e15 on; never fewer digits than the value needs.
TEST(FieldText, NumbersInTheGeneralFormat) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {100000, "100000"},
        {1000000, "1000000"},
        {-2500, "-2500"},
        {1e14, "100000000000000"},
        {123456789012345, "123456789012345"},
        {999999999999999, "999999999999999"},
        {1e15, "1e+15"},
        {1234567890123456789.0, "1.2345678901234568e+18"},
        {1234.5, "1234.5"},
        {99999999.99, "99999999.99"},
        {0.1, "0.1"},
        {-0.25, "-0.25"},
        {0.0001, "0.0001"},
        {0.000123, "0.000123"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
    };
    const TFieldDef def = Def(TFieldType::ftFloat);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToText(c.value), c.text);
        EXPECT_EQ(ValueFromText(def, c.text).AsFloat(), c.value);
    }
}

// Dates the engine's days hold but a four-digit year does not: written whole, signed before
// year 1, and read back to the same day, alone and in a timestamp.
TEST(FieldText, DatesOutsideYearsOneToNineThousandReadBack) {
    const struct {
        int32_t days;
        const char* text;
    } cases[] = {
        {1, "01.01.0001"},
        {0, "31.12.0000"},
        {-365, "01.01.0000"},
        {-366, "31.12.-0001"},
        {DaysFromCivil(-44, 3, 15), "15.03.-0044"},
        {DaysFromCivil(9999, 12, 31) + 1, "01.01.10000"},
        {INT32_MAX, "11.07.5879611"},
        {INT32_MIN, "22.06.-5879610"},
    };
    const TFieldDef date = Def(TFieldType::ftDate);
    const TFieldDef stamp = Def(TFieldType::ftDateTime);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateToText(c.days), c.text);
        EXPECT_EQ(ValueFromText(date, c.text), TValue::Date(c.days));
        const int64_t msecs = static_cast<int64_t>(c.days) * kMsecsPerDay + 3723004;
        EXPECT_EQ(DateTimeToText(msecs), std::string(c.text) + " 01:02:03.004");
        EXPECT_EQ(ValueFromText(stamp, DateTimeToText(msecs)), TValue::DateTime(msecs));
    }
    const char* const notDates[] = {"-1.1.2000", "1.-1.2000", "29.02.-0001", "1.1.12345678",
                                    "12.07.5879611", "- 1.1.2000"};
    for (const char* text : notDates) EXPECT_THROW(ValueFromText(date, text), EDBEngineError) << text;
    FormatSettings().ShortDateFormat = "yyyy-mm-dd";
    EXPECT_EQ(DateToText(-366), "-0001-12-31");
    EXPECT_EQ(ValueFromText(date, "-0001-12-31"), TValue::Date(-366));
    EXPECT_EQ(ValueFromText(date, "2001-12-31"), TValue::Date(DaysFromCivil(2001, 12, 31)));
    FormatSettings().ShortDateFormat = "dd.mm.yyyy";
}

TEST(FieldText, TextAsValues) {
    struct Case {
        TFieldType type;
        int size, precision;
        const char* text;
        TValue value;
    };
    const Case cases[] = {
        {TFieldType::ftString, 10, 0, "abc ", TValue::Text("abc ")},
        {TFieldType::ftString, 10, 0, "", TValue()},
        {TFieldType::ftInteger, 0, 0, " 42 ", TValue::Integer(42)},
        {TFieldType::ftSmallint, 0, 0, "+7", TValue::Integer(7)},
        {TFieldType::ftFloat, 0, 0, "2.5e3", TValue::Float(2500)},
        {TFieldType::ftCurrency, 0, 0, "-0.01", TValue::Float(-0.01)},
        {TFieldType::ftBCD, 2, 32, "+007.50", TValue::Decimal("7.50")},
        {TFieldType::ftBCD, 2, 32, "-0.00", TValue::Decimal("0.00")},
        {TFieldType::ftBCD, 4, 0, ".5", TValue::Decimal("0.5")},
        {TFieldType::ftBoolean, 0, 0, "true", TValue::Boolean(true)},
        {TFieldType::ftBoolean, 0, 0, "F", TValue::Boolean(false)},
        {TFieldType::ftDate, 0, 0, "29.2.2024", TValue::Date(DaysFromCivil(2024, 2, 29))},
        {TFieldType::ftDate, 0, 0, "1.1.49", TValue::Date(DaysFromCivil(2049, 1, 1))},
        {TFieldType::ftDate, 0, 0, "1.1.50", TValue::Date(DaysFromCivil(1950, 1, 1))},
        {TFieldType::ftTime, 0, 0, "7:05", TValue::Time((7 * 60 + 5) * 60000)},
        {TFieldType::ftTime, 0, 0, "00:00:01.5", TValue::Time(1500)},
        {TFieldType::ftDateTime, 0, 0, "31.12.1999 23:05:07",
         TValue::DateTime(Stamp(1999, 12, 31, 23, 5, 7))},
        {TFieldType::ftDateTime, 0, 0, "31.12.1999", TValue::DateTime(Stamp(1999, 12, 31, 0, 0, 0))},
        {TFieldType::ftMemo, 0, 0, "line\r\nline", TValue::Text("line\r\nline")},
        {TFieldType::ftBlob, 0, 0, "\x01\x02", TValue::Bytes("\x01\x02")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ValueFromText(Def(c.type, c.size, c.precision), c.text), c.value);
    }
}

TEST(FieldText, BadTextIsAnErrorNamingTheField) {
    struct Case {
        TFieldType type;
        int size, precision;
        const char* text;
        uint16_t code;
    };
    const Case cases[] = {
        {TFieldType::ftInteger, 0, 0, "12a", kErrInvalidValueText},
        {TFieldType::ftInteger, 0, 0, "1.5", kErrInvalidValueText},
        {TFieldType::ftInteger, 0, 0, "2147483648", kErrValueOutOfRange},
        {TFieldType::ftSmallint, 0, 0, "40000", kErrValueOutOfRange},
        {TFieldType::ftWord, 0, 0, "-1", kErrValueOutOfRange},
        {TFieldType::ftLargeint, 0, 0, "99999999999999999999", kErrInvalidValueText},
        {TFieldType::ftFloat, 0, 0, "1,5", kErrInvalidValueText},
        {TFieldType::ftFloat, 0, 0, "nan", kErrInvalidValueText},
        {TFieldType::ftFloat, 0, 0, "1e999", kErrInvalidValueText},
        {TFieldType::ftBCD, 2, 32, "1.555", kErrValueOutOfRange},
        {TFieldType::ftBCD, 2, 5, "1234.5", kErrValueOutOfRange},
        {TFieldType::ftBCD, 2, 32, "1.", kErrInvalidValueText},
        {TFieldType::ftBCD, 2, 32, "1e3", kErrInvalidValueText},
        {TFieldType::ftBoolean, 0, 0, "maybe", kErrInvalidValueText},
        {TFieldType::ftDate, 0, 0, "29.02.2023", kErrInvalidValueText},
        {TFieldType::ftDate, 0, 0, "31.04.2024", kErrInvalidValueText},
        {TFieldType::ftDate, 0, 0, "1.2", kErrInvalidValueText},
        {TFieldType::ftDate, 0, 0, "yesterday", kErrInvalidValueText},
        {TFieldType::ftTime, 0, 0, "24:00:00", kErrInvalidValueText},
        {TFieldType::ftTime, 0, 0, "12:60", kErrInvalidValueText},
        {TFieldType::ftDateTime, 0, 0, "31.12.1999 25:00", kErrInvalidValueText},
        {TFieldType::ftString, 3, 0, "abcd", kErrValueOutOfRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ValueFromText(Def(c.type, c.size, c.precision), c.text);
            ADD_FAILURE() << "no error";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_NE(std::string(e.what()).find("'F'"), std::string::npos) << e.what();
        }
    }
}

TEST(FieldText, DateFormatIsAProcessSetting) {
    const std::string saved = FormatSettings().ShortDateFormat;
    FormatSettings().ShortDateFormat = "yyyy-mm-dd";
    EXPECT_EQ(DateToText(DaysFromCivil(2024, 2, 9)), "2024-02-09");
    EXPECT_EQ(ValueFromText(Def(TFieldType::ftDate), "2024-2-9"), TValue::Date(DaysFromCivil(2024, 2, 9)));
    FormatSettings().ShortDateFormat = "d/m/yy";
    EXPECT_EQ(DateToText(DaysFromCivil(2024, 2, 9)), "9/2/24");
    FormatSettings().ShortDateFormat = saved;
}

TEST(FieldText, CoercionConvertsCompatibleKinds) {
    EXPECT_EQ(CoerceValue(Def(TFieldType::ftFloat), TValue::Integer(3)), TValue::Float(3));
    EXPECT_EQ(CoerceValue(Def(TFieldType::ftInteger), TValue::Float(3)), TValue::Integer(3));
    EXPECT_EQ(CoerceValue(Def(TFieldType::ftBCD, 2, 32), TValue::Integer(-5)), TValue::Decimal("-5"));
    EXPECT_EQ(CoerceValue(Def(TFieldType::ftString, 10), TValue::Integer(12)), TValue::Text("12"));
    EXPECT_EQ(CoerceValue(Def(TFieldType::ftDate), TValue::Text("1.3.2000")),
              TValue::Date(DaysFromCivil(2000, 3, 1)));
    EXPECT_THROW(CoerceValue(Def(TFieldType::ftInteger), TValue::Float(2.5)), EDBEngineError);
    EXPECT_THROW(CoerceValue(Def(TFieldType::ftDate), TValue::Boolean(true)), EDBEngineError);
    EXPECT_THROW(CoerceValue(Def(TFieldType::ftSmallint), TValue::Integer(70000)), EDBEngineError);
}

}  // namespace
}  // namespace korvex
