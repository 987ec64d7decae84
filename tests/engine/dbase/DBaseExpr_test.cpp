#include <gtest/gtest.h>

#include "DBaseTestUtil.h"
#include "engine/DateUtil.h"
#include "engine/EngineError.h"
#include "engine/dbase/DBaseExpr.h"

namespace korvex {
namespace {

std::vector<TFieldDef> Fields() {
    std::vector<TFieldDef> f(4);
    f[0].Name = "NAME";
    f[0].DataType = TFieldType::ftString;
    f[0].Size = 8;
    f[1].Name = "QTY";
    f[1].DataType = TFieldType::ftInteger;
    f[2].Name = "BORN";
    f[2].DataType = TFieldType::ftDate;
    f[3].Name = "OK";
    f[3].DataType = TFieldType::ftBoolean;
    return f;
}

std::string Show(const TExprValue& v) {
    switch (v.Kind) {
        case TExprValue::TKind::Char: return "'" + v.Text + "'";
        case TExprValue::TKind::Number: return std::to_string(v.Number).substr(0, std::to_string(v.Number).find('.') + 3);
        case TExprValue::TKind::Date: return "d" + std::to_string(v.Days);
        case TExprValue::TKind::Logical: return v.Logical ? ".T." : ".F.";
    }
    return "";
}

TEST(DBaseExpr, EvaluatesKeyAndForExpressions) {
    const TRecord rec = {TValue::Text("Smith"), TValue::Integer(42), TValue::Date(DaysFromCivil(1999, 12, 31)),
                         TValue::Boolean(true)};
    struct Case { const char* Expr; const char* Want; };
    const Case cases[] = {
        {"NAME", "'Smith   '"},
        {"name", "'Smith   '"},
        {"UPPER(NAME)", "'SMITH   '"},
        {"lower(name)+'x'", "'smith   x'"},
        {"TRIM(NAME)+DTOS(BORN)", "'Smith19991231'"},
        {"NAME-'x'", "'Smithx   '"},
        {"DTOC(BORN)", "'12/31/99'"},
        {"STR(QTY,5)", "'   42'"},
        {"STR(QTY,6,2)", "' 42.00'"},
        {"STR(QTY*1,1)", ""},  // '*' is no operator here
        {"VAL('12.5')+1", "13.50"},
        {"SUBSTR(NAME,2,3)", "'mit'"},
        {"LEFT(NAME,2)+RIGHT(TRIM(NAME),2)", "'Smth'"},
        {"LTRIM('  a ')", "'a '"},
        {"IIF(OK, 'yes', 'no')", "'yes'"},
        {"QTY > 40 .AND. .NOT. DELETED()", ".T."},
        {"QTY = 41 .OR. NAME = 'Sm'", ".T."},
        {"NAME == 'Sm'", ".F."},
        {"'mit' $ NAME", ".T."},
        {"BORN + 1 - BORN", "1.00"},
        {"RECNO()", "7.00"},
        {"-QTY + 2", "-40.00"},
        {"!OK", ".F."},
        {"a->QTY", "42.00"},
    };
    TExprContext ctx;
    ctx.Values = &rec;
    ctx.RecNo = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expr);
        if (!*c.Want) {
            EXPECT_THROW(TDBaseExpr(c.Expr, Fields()), EDBEngineError);
            continue;
        }
        EXPECT_EQ(Show(TDBaseExpr(c.Expr, Fields()).Evaluate(ctx)), c.Want);
    }
}

TEST(DBaseExpr, RejectsBadExpressionsWithTheirText) {
    for (const char* bad : {"NOPE", "UPPER(QTY)", "NAME +", "(NAME", "'open", "QTY = 'x'", "FOO(NAME)", "OK .AND. QTY"}) {
        try {
            TDBaseExpr e(bad, Fields());
            ADD_FAILURE() << bad;
        } catch (const EDBEngineError& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

TEST(DBaseExpr, ReportsTheFieldsItReads) {
    EXPECT_EQ(TDBaseExpr("UPPER(NAME)+DTOS(BORN)+NAME", Fields()).FieldList(), "NAME;BORN");
    EXPECT_TRUE(TDBaseExpr("QTY", Fields()).IsSingleField());
    EXPECT_FALSE(TDBaseExpr("QTY+1", Fields()).IsSingleField());
}

}  // namespace
}  // namespace korvex
