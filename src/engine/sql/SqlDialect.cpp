#include "engine/sql/SqlDialect.h"

#include <cctype>
#include <optional>
#include <vector>

#include "engine/sql/SqlDateText.h"
#include "engine/sql/SqlTokenizer.h"

namespace korvex {

namespace {

constexpr size_t npos = std::string::npos;

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t b = text.find_first_not_of(" \t\r\n");
    if (b == npos) return "";
    return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

// The argument text of a call split at top-level keywords: {"", "x"}, {"FROM", "2"}, ...
// Each piece is rewritten in turn, so calls nest.
struct TCallPart {
    std::string Keyword;
    std::string Text;
};

std::vector<TCallPart> SplitCall(const TSqlTokens& t, size_t open, size_t close,
                                 std::initializer_list<const char*> keywords) {
    std::vector<TCallPart> parts(1);
    int depth = 0;
    for (size_t i = open + 1; i < close; ++i) {
        if (t[i].IsSymbol("(")) ++depth;
        if (t[i].IsSymbol(")")) --depth;
        bool split = false;
        for (const char* k : keywords) split = split || (depth == 0 && t[i].IsWord(k));
        if (split)
            parts.push_back({Upper(t[i].Text), ""});
        else
            parts.back().Text += t[i].Text;
    }
    for (auto& p : parts) p.Text = Trimmed(RewriteLocalSql(p.Text));
    return parts;
}

const TCallPart* FindPart(const std::vector<TCallPart>& parts, const char* keyword) {
    for (const auto& p : parts)
        if (p.Keyword == keyword) return &p;
    return nullptr;
}

std::optional<std::string> RewriteSubstring(const TSqlTokens& t, size_t open, size_t close) {
    const auto parts = SplitCall(t, open, close, {"FROM", "FOR"});
    if (parts.size() == 1) return "substr(" + parts[0].Text + ")";
    const TCallPart* from = FindPart(parts, "FROM");
    const TCallPart* count = FindPart(parts, "FOR");
    std::string out = "substr(" + parts[0].Text + ", " + (from ? from->Text : "1");
    if (count) out += ", " + count->Text;
    return out + ")";
}

std::optional<std::string> RewriteTrim(const TSqlTokens& t, size_t open, size_t close) {
    const auto parts = SplitCall(t, open, close, {"FROM"});
    if (parts.size() == 1) return "trim(" + parts[0].Text + ")";
    if (parts.size() != 2) return std::nullopt;
    std::string func = "trim";
    std::string chars = parts[0].Text;
    const TSqlTokens head = TokenizeSql(chars);
    const size_t first = NextSignificant(head, 0);
    if (first != npos) {
        if (head[first].IsWord("LEADING")) func = "ltrim";
        if (head[first].IsWord("TRAILING")) func = "rtrim";
        if (func != "trim" || head[first].IsWord("BOTH")) chars = Trimmed(JoinTokens(head, first + 1));
    }
    return func + "(" + parts[1].Text + (chars.empty() ? "" : ", " + chars) + ")";
}

std::optional<std::string> RewriteExtract(const TSqlTokens& t, size_t open, size_t close) {
    const auto parts = SplitCall(t, open, close, {"FROM"});
    if (parts.size() != 2) return std::nullopt;
    static const struct { const char* Part; const char* Format; } kParts[] = {
        {"YEAR", "%Y"}, {"MONTH", "%m"}, {"DAY", "%d"},
        {"HOUR", "%H"}, {"MINUTE", "%M"}, {"SECOND", "%S"}};
    for (const auto& p : kParts)
        if (Upper(parts[0].Text) == p.Part)
            return std::string("CAST(strftime('") + p.Format + "', " + parts[1].Text + ") AS INTEGER)";
    return std::nullopt;
}

std::optional<std::string> RewriteCast(const TSqlTokens& t, size_t open, size_t close) {
    const auto parts = SplitCall(t, open, close, {"AS"});
    if (parts.size() != 2) return std::nullopt;
    const std::string type = Upper(parts[1].Text);
    static const struct { const char* Type; const char* Func; } kFuncs[] = {
        {"DATE", "kx_date"}, {"TIME", "kx_time"}, {"TIMESTAMP", "kx_timestamp"},
        {"BOOLEAN", "kx_boolean"}};
    for (const auto& f : kFuncs)
        if (type == f.Type) return std::string(f.Func) + "(" + parts[0].Text + ")";
    if (type == "MONEY") return "CAST(" + parts[0].Text + " AS REAL)";
    return "CAST(" + parts[0].Text + " AS " + parts[1].Text + ")";
}

std::optional<std::string> RewriteCall(const TSqlTokens& t, size_t name, size_t open, size_t close) {
    if (t[name].IsWord("SUBSTRING")) return RewriteSubstring(t, open, close);
    if (t[name].IsWord("TRIM")) return RewriteTrim(t, open, close);
    if (t[name].IsWord("EXTRACT")) return RewriteExtract(t, open, close);
    if (t[name].IsWord("CAST")) return RewriteCast(t, open, close);
    return std::nullopt;
}

bool IsTableExtension(const TSqlToken& tok) { return tok.IsWord("DB") || tok.IsWord("DBF"); }

// A table name written without quotes that SQLite would read differently: ":ALIAS:orders",
// "orders.db" or ":ALIAS:orders.dbf" (tokens directly adjacent). Answers the name and the end.
std::optional<std::string> BareTableName(const TSqlTokens& t, size_t i, size_t& end) {
    auto at = [&](size_t k) -> const TSqlToken* { return k < t.size() ? &t[k] : nullptr; };
    std::string name;
    size_t k = i;
    if (t[k].IsSymbol(":") && at(k + 1) && at(k + 1)->Kind == TSqlTokenKind::Word && at(k + 2) &&
        at(k + 2)->IsSymbol(":") && at(k + 3) && at(k + 3)->Kind == TSqlTokenKind::Word) {
        name = ":" + t[k + 1].Text + ":" + t[k + 3].Text;
        k += 4;
    } else if (t[k].Kind == TSqlTokenKind::Word) {
        name = t[k].Text;
        k += 1;
    } else {
        return std::nullopt;
    }
    const bool hasExt = at(k) && at(k)->IsSymbol(".") && at(k + 1) && IsTableExtension(t[k + 1]) &&
                        !(at(k + 2) && at(k + 2)->IsSymbol("."));
    if (hasExt) {
        name += "." + t[k + 1].Text;
        k += 2;
    }
    if (k == i + 1) return std::nullopt;  // a plain word needs no quotes
    end = k;
    return name;
}

bool IsClauseWord(const TSqlToken& tok) {
    static const char* const kWords[] = {"SELECT", "FROM",   "JOIN",  "INTO",  "UPDATE", "TABLE",
                                         "WHERE",  "ON",     "SET",   "GROUP", "ORDER",  "HAVING",
                                         "VALUES", "USING",  "LIMIT", "UNION", "EXCEPT", "INTERSECT"};
    for (const char* w : kWords)
        if (tok.IsWord(w)) return true;
    return false;
}

// Whether token `i` stands where a table name goes: right after FROM, JOIN, INTO, UPDATE or
// TABLE, or after a comma of a FROM list.
bool AtTableName(const TSqlTokens& t, size_t i, const std::string& clause) {
    const size_t p = PrevSignificant(t, i);
    if (p == npos) return false;
    const TSqlToken& prev = t[p];
    return prev.IsWord("FROM") || prev.IsWord("JOIN") || prev.IsWord("INTO") ||
           prev.IsWord("UPDATE") || prev.IsWord("TABLE") || (prev.IsSymbol(",") && clause == "FROM");
}

}  // namespace

std::string RewriteLocalSql(std::string_view sql) {
    const TSqlTokens t = TokenizeSql(sql);
    std::string out;
    std::string clause;
    for (size_t i = 0; i < t.size();) {
        if (t[i].Kind == TSqlTokenKind::Word) {
            const size_t open = NextSignificant(t, i + 1);
            const size_t close = open != npos && t[open].IsSymbol("(") ? MatchingParen(t, open) : npos;
            if (close != npos) {
                if (auto call = RewriteCall(t, i, open, close)) {
                    out += *call;
                    i = close + 1;
                    continue;
                }
            }
            if (IsClauseWord(t[i])) clause = Upper(t[i].Text);
        }
        size_t end = 0;
        if (AtTableName(t, i, clause)) {
            if (auto name = BareTableName(t, i, end)) {
                out += QuoteName(*name);
                i = end;
                continue;
            }
        }
        out += t[i].Text;
        ++i;
    }
    return out;
}

namespace {

bool IsComparison(const TSqlToken& tok) {
    static const char* const kOps[] = {"=", "==", "<>", "!=", "<", ">", "<=", ">="};
    for (const char* op : kOps)
        if (tok.IsSymbol(op)) return true;
    return false;
}

bool IsName(const TSqlToken& tok) {
    return tok.Kind == TSqlTokenKind::Word || tok.Kind == TSqlTokenKind::QuotedName;
}

// The column a literal at `s` is compared with, or npos: "col op 'x'", "'x' op col",
// "col BETWEEN 'x' AND 'y'", "col IN ('x', 'y')".
size_t ComparedColumn(const TSqlTokens& t, size_t s) {
    size_t p = PrevSignificant(t, s);
    if (p == npos) return npos;
    if (IsComparison(t[p]) || t[p].IsWord("BETWEEN")) return PrevSignificant(t, p);
    if (t[p].IsWord("AND")) {
        const size_t low = PrevSignificant(t, p);
        const size_t between = low == npos ? npos : PrevSignificant(t, low);
        return between != npos && t[between].IsWord("BETWEEN") ? PrevSignificant(t, between) : npos;
    }
    if (t[p].IsSymbol(",") || t[p].IsSymbol("(")) {
        while (p != npos && (t[p].IsSymbol(",") || t[p].Kind == TSqlTokenKind::String))
            p = PrevSignificant(t, p);
        if (p == npos || !t[p].IsSymbol("(")) return npos;
        const size_t in = PrevSignificant(t, p);
        return in != npos && t[in].IsWord("IN") ? PrevSignificant(t, in) : npos;
    }
    const size_t n = NextSignificant(t, s + 1);
    if (n == npos || !IsComparison(t[n])) return npos;
    size_t col = NextSignificant(t, n + 1);
    while (col != npos && col + 2 < t.size() && t[col + 1].IsSymbol(".") && IsName(t[col + 2])) col += 2;
    return col;
}

std::optional<std::string> IsoLiteral(TFieldType type, const std::string& text) {
    if (type == TFieldType::ftDate) {
        if (auto d = ParseSqlDate(text)) return IsoDate(*d);
    } else if (type == TFieldType::ftTime) {
        if (auto tm = ParseSqlTime(text)) return IsoTime(*tm);
    } else if (type == TFieldType::ftDateTime) {
        if (auto ts = ParseSqlTimestamp(text)) return IsoTimestamp(*ts);
    }
    return std::nullopt;
}

}  // namespace

std::string ConvertDateLiterals(std::string_view sql, const TColumnTypeLookup& columnType) {
    TSqlTokens t = TokenizeSql(sql);
    for (size_t s = 0; s < t.size(); ++s) {
        if (t[s].Kind != TSqlTokenKind::String) continue;
        const size_t col = ComparedColumn(t, s);
        if (col == npos || !IsName(t[col])) continue;
        const std::string name = t[col].Kind == TSqlTokenKind::Word ? t[col].Text : Unquote(t[col].Text);
        if (auto iso = IsoLiteral(columnType(name), Unquote(t[s].Text))) t[s].Text = QuoteString(*iso);
    }
    return JoinTokens(t);
}

}  // namespace korvex
