// TDBaseExpr: a parsed dBASE key or FOR expression (field names, + and -, comparisons,
// .AND./.OR./.NOT., and the functions UPPER, LOWER, DTOS, DTOC, STR, VAL, SUBSTR, LEFT,
// RIGHT, TRIM, LTRIM, RTRIM, IIF, DELETED, RECNO) evaluated against one record's values.
// Immutable after parsing; owns its syntax tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/FieldTypes.h"
#include "engine/TableDriver.h"

namespace korvex {

// A value of a dBASE expression: character, numeric, date or logical.
struct TExprValue {
    enum class TKind : uint8_t { Char, Number, Date, Logical };
    TKind Kind = TKind::Char;
    std::string Text;     // Char
    double Number = 0;    // Number
    int32_t Days = 0;     // Date: engine day number, 0 for a blank date
    bool Logical = false;

    static TExprValue Char(std::string s) { TExprValue v; v.Text = std::move(s); return v; }
    static TExprValue Num(double n) { TExprValue v; v.Kind = TKind::Number; v.Number = n; return v; }
    static TExprValue Date(int32_t d) { TExprValue v; v.Kind = TKind::Date; v.Days = d; return v; }
    static TExprValue Bool(bool b) { TExprValue v; v.Kind = TKind::Logical; v.Logical = b; return v; }
};

// What an expression sees of the record it is evaluated on.
struct TExprContext {
    const TRecord* Values = nullptr;
    int64_t RecNo = 0;      // 1-based physical record number
    bool Deleted = false;
};

class TDBaseExpr {
public:
    // Throws EDBEngineError (kErrInvalidRequest) naming the expression when it does not
    // parse, names an unknown field or mixes kinds.
    TDBaseExpr(const std::string& text, const std::vector<TFieldDef>& fields);
    ~TDBaseExpr();
    TDBaseExpr(TDBaseExpr&&) noexcept;
    TDBaseExpr& operator=(TDBaseExpr&&) noexcept;

    TExprValue Evaluate(const TExprContext& context) const;
    const std::string& Text() const { return m_text; }
    // The fields the expression reads, in order of first use, joined by ";".
    std::string FieldList() const;
    // True when the expression is one field name alone.
    bool IsSingleField() const;

    struct TNode;

private:
    std::string m_text;
    std::vector<TFieldDef> m_fields;
    std::unique_ptr<TNode> m_root;
    std::vector<int> m_used;
};

}  // namespace korvex
