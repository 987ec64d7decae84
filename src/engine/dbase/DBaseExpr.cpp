#include "engine/dbase/DBaseExpr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/DateUtil.h"
#include "engine/EngineError.h"

namespace korvex {

using TKind = TExprValue::TKind;

struct TDBaseExpr::TNode {
    enum class TOp { Const, Field, Func, Binary, Not, Neg };
    TOp Op = TOp::Const;
    TExprValue Value;
    int Field = -1;
    std::string Name;  // function name or operator
    std::vector<std::unique_ptr<TNode>> Args;
};

namespace {

using TNode = TDBaseExpr::TNode;
using TNodePtr = std::unique_ptr<TNode>;

[[noreturn]] void Bad(const std::string& text, const std::string& why) {
    throw EDBEngineError(kErrInvalidRequest, "Invalid dBASE expression \"" + text + "\": " + why);
}

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string RTrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Recursive descent over the expression text; builds the tree.
class TParser {
public:
    TParser(const std::string& text, const std::vector<TFieldDef>& fields, std::vector<int>& used)
        : m_text(text), m_fields(fields), m_used(used) {}

    TNodePtr Parse() {
        TNodePtr n = Or();
        Skip();
        if (m_at != m_text.size()) Bad(m_text, "unexpected \"" + m_text.substr(m_at) + "\"");
        return n;
    }

private:
    void Skip() {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) ++m_at;
    }
    bool Eat(const std::string& token) {
        Skip();
        if (Upper(m_text.substr(m_at, token.size())) != token) return false;
        m_at += token.size();
        return true;
    }
    TNodePtr Make(TNode::TOp op, std::string name, TNodePtr a, TNodePtr b = nullptr) {
        auto n = std::make_unique<TNode>();
        n->Op = op;
        n->Name = std::move(name);
        n->Args.push_back(std::move(a));
        if (b) n->Args.push_back(std::move(b));
        return n;
    }
    TNodePtr Or() {
        TNodePtr n = And();
        while (Eat(".OR.")) n = Make(TNode::TOp::Binary, "OR", std::move(n), And());
        return n;
    }
    TNodePtr And() {
        TNodePtr n = Not();
        while (Eat(".AND.")) n = Make(TNode::TOp::Binary, "AND", std::move(n), Not());
        return n;
    }
    TNodePtr Not() {
        if (Eat(".NOT.") || (Skip(), m_at < m_text.size() && m_text[m_at] == '!' &&
                             (m_at + 1 >= m_text.size() || m_text[m_at + 1] != '=') && Eat("!")))
            return Make(TNode::TOp::Not, "NOT", Not());
        return Compare();
    }
    TNodePtr Compare() {
        TNodePtr n = Add();
        for (const char* op : {"==", "<>", "!=", "<=", ">=", "#", "=", "<", ">", "$"})
            if (Eat(op)) return Make(TNode::TOp::Binary, op, std::move(n), Add());
        return n;
    }
    TNodePtr Add() {
        TNodePtr n = Unary();
        for (;;) {
            if (Eat("+")) n = Make(TNode::TOp::Binary, "+", std::move(n), Unary());
            else if (Eat("-")) n = Make(TNode::TOp::Binary, "-", std::move(n), Unary());
            else return n;
        }
    }
    TNodePtr Unary() {
        if (Eat("-")) return Make(TNode::TOp::Neg, "-", Unary());
        return Primary();
    }
    TNodePtr Constant(TExprValue v) {
        auto n = std::make_unique<TNode>();
        n->Value = std::move(v);
        return n;
    }
    TNodePtr Primary();
    TNodePtr Identifier();

    const std::string& m_text;
    const std::vector<TFieldDef>& m_fields;
    std::vector<int>& m_used;
    size_t m_at = 0;
};

TNodePtr TParser::Primary() {
    Skip();
    if (m_at >= m_text.size()) Bad(m_text, "it ends too early");
    const char c = m_text[m_at];
    if (Eat("(")) {
        TNodePtr n = Or();
        if (!Eat(")")) Bad(m_text, "a \")\" is missing");
        return n;
    }
    if (c == '"' || c == '\'') {
        const size_t end = m_text.find(c, m_at + 1);
        if (end == std::string::npos) Bad(m_text, "a quote is not closed");
        TNodePtr n = Constant(TExprValue::Char(m_text.substr(m_at + 1, end - m_at - 1)));
        m_at = end + 1;
        return n;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
        if (Eat(".T.")) return Constant(TExprValue::Bool(true));
        if (Eat(".F.")) return Constant(TExprValue::Bool(false));
        char* end = nullptr;
        const double v = std::strtod(m_text.c_str() + m_at, &end);
        if (end == m_text.c_str() + m_at) Bad(m_text, "unexpected \"" + m_text.substr(m_at) + "\"");
        m_at = static_cast<size_t>(end - m_text.c_str());
        return Constant(TExprValue::Num(v));
    }
    return Identifier();
}

TNodePtr TParser::Identifier() {
    const size_t begin = m_at;
    while (m_at < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '_' ||
                                    static_cast<unsigned char>(m_text[m_at]) >= 0x80))
        ++m_at;
    std::string name = m_text.substr(begin, m_at - begin);
    if (name.empty()) Bad(m_text, "unexpected \"" + m_text.substr(m_at) + "\"");
    if (Eat("->")) return Identifier();  // an alias prefix names this table
    auto n = std::make_unique<TNode>();
    if (Eat("(")) {
        n->Op = TNode::TOp::Func;
        n->Name = Upper(name);
        if (!Eat(")")) {
            do n->Args.push_back(Or());
            while (Eat(","));
            if (!Eat(")")) Bad(m_text, "a \")\" is missing");
        }
        return n;
    }
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (Upper(m_fields[i].Name) != Upper(name)) continue;
        n->Op = TNode::TOp::Field;
        n->Field = static_cast<int>(i);
        if (std::find(m_used.begin(), m_used.end(), n->Field) == m_used.end()) m_used.push_back(n->Field);
        return n;
    }
    Bad(m_text, "no field " + name);
}

TExprValue FieldValue(const TFieldDef& f, const TValue& v) {
    switch (f.DataType) {
        case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftAutoInc:
        case TFieldType::ftFloat: case TFieldType::ftCurrency: case TFieldType::ftBCD:
        case TFieldType::ftLargeint: case TFieldType::ftWord:
            if (v.Kind() == TValueKind::Integer) return TExprValue::Num(static_cast<double>(v.AsInteger()));
            return TExprValue::Num(v.Kind() == TValueKind::Float ? v.AsFloat() : 0);
        case TFieldType::ftDate:
            return TExprValue::Date(v.IsNull() ? 0 : static_cast<int32_t>(v.AsInteger()));
        case TFieldType::ftDateTime:
            return TExprValue::Date(v.IsNull() ? 0 : static_cast<int32_t>(v.AsInteger() / kMsecsPerDay));
        case TFieldType::ftBoolean:
            return TExprValue::Bool(!v.IsNull() && v.AsBoolean());
        default: {
            std::string s = v.IsNull() ? std::string() : v.AsBytes();
            if (f.DataType == TFieldType::ftString && static_cast<int>(s.size()) < f.Size)
                s.resize(static_cast<size_t>(f.Size), ' ');  // keys see the padded field
            return TExprValue::Char(std::move(s));
        }
    }
}

std::string DateText(int32_t days, bool dtos) {
    if (days <= 0) return dtos ? "        " : "  /  /  ";
    const TCivilDate c = CivilFromDays(days);
    char buf[32];
    if (dtos) std::snprintf(buf, sizeof buf, "%04d%02d%02d", c.Year, c.Month, c.Day);
    else std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", c.Month, c.Day, c.Year % 100);
    return buf;
}

std::string StrOf(double n, int len, int dec) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%*.*f", len, dec, n);
    std::string s = buf;
    return static_cast<int>(s.size()) > len ? std::string(static_cast<size_t>(len), '*') : s;
}

}  // namespace

TDBaseExpr::TDBaseExpr(const std::string& text, const std::vector<TFieldDef>& fields)
    : m_text(text), m_fields(fields) {
    m_root = TParser(m_text, m_fields, m_used).Parse();
    const TRecord blank(m_fields.size());
    TExprContext probe;
    probe.Values = &blank;
    Evaluate(probe);  // kinds are checked on a blank record
}

TDBaseExpr::~TDBaseExpr() = default;
TDBaseExpr::TDBaseExpr(TDBaseExpr&&) noexcept = default;
TDBaseExpr& TDBaseExpr::operator=(TDBaseExpr&&) noexcept = default;

std::string TDBaseExpr::FieldList() const {
    std::string out;
    for (int i : m_used) out += (out.empty() ? "" : ";") + m_fields[static_cast<size_t>(i)].Name;
    return out;
}

bool TDBaseExpr::IsSingleField() const { return m_root->Op == TNode::TOp::Field; }

namespace {

class TEvaluator {
public:
    TEvaluator(const std::string& text, const std::vector<TFieldDef>& fields, const TExprContext& ctx)
        : m_text(text), m_fields(fields), m_ctx(ctx) {}

    TExprValue Eval(const TNode& n) const {
        switch (n.Op) {
            case TNode::TOp::Const: return n.Value;
            case TNode::TOp::Field:
                return FieldValue(m_fields[static_cast<size_t>(n.Field)], (*m_ctx.Values)[static_cast<size_t>(n.Field)]);
            case TNode::TOp::Not: return TExprValue::Bool(!Want(Eval(*n.Args[0]), TKind::Logical).Logical);
            case TNode::TOp::Neg: return TExprValue::Num(-Want(Eval(*n.Args[0]), TKind::Number).Number);
            case TNode::TOp::Binary: return Binary(n);
            case TNode::TOp::Func: return Func(n);
        }
        return {};
    }

private:
    const TExprValue& Want(const TExprValue& v, TKind kind) const {
        if (v.Kind != kind) Bad(m_text, "a value of the wrong kind");
        return v;
    }
    double Num(const TNode& n, size_t i) const { return Want(Eval(*n.Args.at(i)), TKind::Number).Number; }
    std::string Str(const TNode& n, size_t i) const { return Want(Eval(*n.Args.at(i)), TKind::Char).Text; }
    void Arity(const TNode& n, size_t lo, size_t hi) const {
        if (n.Args.size() < lo || n.Args.size() > hi) Bad(m_text, n.Name + " takes " + std::to_string(lo) + " to " + std::to_string(hi) + " arguments");
    }
    TExprValue Binary(const TNode& n) const;
    TExprValue Func(const TNode& n) const;

    const std::string& m_text;
    const std::vector<TFieldDef>& m_fields;
    const TExprContext& m_ctx;
};

int CompareValues(const TExprValue& a, const TExprValue& b) {
    switch (a.Kind) {
        case TKind::Char: return a.Text.compare(b.Text) < 0 ? -1 : a.Text == b.Text ? 0 : 1;
        case TKind::Number: return a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
        case TKind::Date: return a.Days < b.Days ? -1 : a.Days > b.Days ? 1 : 0;
        case TKind::Logical: return static_cast<int>(a.Logical) - static_cast<int>(b.Logical);
    }
    return 0;
}

TExprValue TEvaluator::Binary(const TNode& n) const {
    const std::string& op = n.Name;
    if (op == "AND" || op == "OR") {
        // Both sides are evaluated, so that a kind error shows on the blank-record check.
        const bool a = Want(Eval(*n.Args[0]), TKind::Logical).Logical;
        const bool b = Want(Eval(*n.Args[1]), TKind::Logical).Logical;
        return TExprValue::Bool(op == "AND" ? a && b : a || b);
    }
    const TExprValue a = Eval(*n.Args[0]);
    const TExprValue b = Eval(*n.Args[1]);
    if (op == "+" || op == "-") {
        if (a.Kind == TKind::Char && b.Kind == TKind::Char)
            return TExprValue::Char(op == "+" ? a.Text + b.Text : RTrim(a.Text) + b.Text + std::string(a.Text.size() - RTrim(a.Text).size(), ' '));
        if (a.Kind == TKind::Date && b.Kind == TKind::Number)
            return TExprValue::Date(a.Days + static_cast<int32_t>(op == "+" ? b.Number : -b.Number));
        if (a.Kind == TKind::Date && b.Kind == TKind::Date && op == "-") return TExprValue::Num(a.Days - b.Days);
        return TExprValue::Num(Want(a, TKind::Number).Number + (op == "+" ? 1 : -1) * Want(b, TKind::Number).Number);
    }
    if (op == "$") return TExprValue::Bool(Want(b, TKind::Char).Text.find(Want(a, TKind::Char).Text) != std::string::npos);
    if (a.Kind != b.Kind) Bad(m_text, "a comparison of values of different kinds");
    int c = CompareValues(a, b);
    // "=" on text compares as far as the right side goes, as dBASE does without SET EXACT.
    if ((op == "=" || op == "<>" || op == "#" || op == "!=") && a.Kind == TKind::Char)
        c = a.Text.compare(0, b.Text.size(), b.Text) == 0 ? 0 : c == 0 ? 1 : c;
    if (op == "=" || op == "==") return TExprValue::Bool(c == 0);
    if (op == "<>" || op == "#" || op == "!=") return TExprValue::Bool(c != 0);
    if (op == "<") return TExprValue::Bool(c < 0);
    if (op == "<=") return TExprValue::Bool(c <= 0);
    if (op == ">") return TExprValue::Bool(c > 0);
    return TExprValue::Bool(c >= 0);
}

TExprValue TEvaluator::Func(const TNode& n) const {
    const std::string& f = n.Name;
    if (f == "UPPER" || f == "LOWER") {
        Arity(n, 1, 1);
        std::string s = Str(n, 0);
        for (auto& c : s) c = static_cast<char>(f == "UPPER" ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
        return TExprValue::Char(s);
    }
    if (f == "DTOS" || f == "DTOC") {
        Arity(n, 1, 1);
        return TExprValue::Char(DateText(Want(Eval(*n.Args[0]), TKind::Date).Days, f == "DTOS"));
    }
    if (f == "STR") {
        Arity(n, 1, 3);
        const int len = n.Args.size() > 1 ? std::clamp(static_cast<int>(Num(n, 1)), 1, 255) : 10;
        const int dec = n.Args.size() > 2 ? std::clamp(static_cast<int>(Num(n, 2)), 0, 15) : 0;
        return TExprValue::Char(StrOf(Num(n, 0), len, dec));
    }
    if (f == "VAL") {
        Arity(n, 1, 1);
        return TExprValue::Num(std::atof(Str(n, 0).c_str()));
    }
    if (f == "SUBSTR" || f == "LEFT" || f == "RIGHT") {
        Arity(n, 2, f == "SUBSTR" ? 3 : 2);
        const std::string s = Str(n, 0);
        const auto count = [&](double x) { return static_cast<size_t>(std::clamp(x, 0.0, static_cast<double>(s.size()))); };
        if (f == "LEFT") return TExprValue::Char(s.substr(0, count(Num(n, 1))));
        if (f == "RIGHT") return TExprValue::Char(s.substr(s.size() - count(Num(n, 1))));
        const size_t start = count(Num(n, 1) - 1);
        return TExprValue::Char(s.substr(start, n.Args.size() > 2 ? count(Num(n, 2)) : std::string::npos));
    }
    if (f == "TRIM" || f == "RTRIM" || f == "LTRIM") {
        Arity(n, 1, 1);
        std::string s = Str(n, 0);
        if (f == "LTRIM") return TExprValue::Char(s.erase(0, std::min(s.find_first_not_of(' '), s.size())));
        return TExprValue::Char(RTrim(s));
    }
    if (f == "IIF") {
        Arity(n, 3, 3);
        return Eval(*n.Args[Want(Eval(*n.Args[0]), TKind::Logical).Logical ? 1 : 2]);
    }
    if (f == "DELETED") return Arity(n, 0, 0), TExprValue::Bool(m_ctx.Deleted);
    if (f == "RECNO") return Arity(n, 0, 0), TExprValue::Num(static_cast<double>(m_ctx.RecNo));
    Bad(m_text, "unknown function " + f);
}

}  // namespace

TExprValue TDBaseExpr::Evaluate(const TExprContext& context) const {
    return TEvaluator(m_text, m_fields, context).Eval(*m_root);
}

}  // namespace korvex
