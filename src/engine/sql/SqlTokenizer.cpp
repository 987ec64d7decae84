#include "engine/sql/SqlTokenizer.h"

#include <cctype>

namespace korvex {

namespace {

bool IsWordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// End of a quoted run starting at `pos` (the opening quote); a doubled closer stays inside.
size_t QuotedEnd(std::string_view sql, size_t pos, char closer) {
    size_t i = pos + 1;
    while (i < sql.size()) {
        if (sql[i] == closer) {
            if (closer != ']' && i + 1 < sql.size() && sql[i + 1] == closer) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return sql.size();
}

size_t NumberEnd(std::string_view sql, size_t i) {
    while (i < sql.size() && (std::isdigit(static_cast<unsigned char>(sql[i])) || sql[i] == '.')) ++i;
    if (i < sql.size() && (sql[i] == 'e' || sql[i] == 'E')) {
        size_t j = i + 1;
        if (j < sql.size() && (sql[j] == '+' || sql[j] == '-')) ++j;
        if (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j]))) {
            i = j;
            while (i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
        }
    }
    return i;
}

size_t SymbolEnd(std::string_view sql, size_t i) {
    static const char* const kTwo[] = {"||", "<=", ">=", "<>", "!=", "==", "<<", ">>"};
    for (const char* two : kTwo)
        if (sql.substr(i, 2) == two) return i + 2;
    return i + 1;
}

// One token starting at `i`: its kind and end.
TSqlTokenKind Scan(std::string_view sql, size_t i, size_t& end) {
    const unsigned char c = static_cast<unsigned char>(sql[i]);
    if (std::isspace(c)) {
        end = i;
        while (end < sql.size() && std::isspace(static_cast<unsigned char>(sql[end]))) ++end;
        return TSqlTokenKind::Space;
    }
    if (sql.substr(i, 2) == "--") {
        end = sql.find('\n', i);
        end = end == std::string_view::npos ? sql.size() : end;
        return TSqlTokenKind::Comment;
    }
    if (sql.substr(i, 2) == "/*") {
        end = sql.find("*/", i + 2);
        end = end == std::string_view::npos ? sql.size() : end + 2;
        return TSqlTokenKind::Comment;
    }
    if (c == '\'') return end = QuotedEnd(sql, i, '\''), TSqlTokenKind::String;
    if (c == '"') return end = QuotedEnd(sql, i, '"'), TSqlTokenKind::QuotedName;
    if (c == '`') return end = QuotedEnd(sql, i, '`'), TSqlTokenKind::QuotedName;
    if (c == '[') return end = QuotedEnd(sql, i, ']'), TSqlTokenKind::QuotedName;
    if (std::isdigit(c) || (c == '.' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1]))))
        return end = NumberEnd(sql, i), TSqlTokenKind::Number;
    if (IsWordByte(c)) {
        end = i;
        while (end < sql.size() && IsWordByte(static_cast<unsigned char>(sql[end]))) ++end;
        return TSqlTokenKind::Word;
    }
    end = SymbolEnd(sql, i);
    return TSqlTokenKind::Symbol;
}

}  // namespace

bool TSqlToken::IsWord(std::string_view upperWord) const {
    if (Kind != TSqlTokenKind::Word || Text.size() != upperWord.size()) return false;
    for (size_t i = 0; i < Text.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(Text[i])) != upperWord[i]) return false;
    return true;
}

TSqlTokens TokenizeSql(std::string_view sql) {
    TSqlTokens tokens;
    size_t i = 0;
    while (i < sql.size()) {
        size_t end = i;
        const TSqlTokenKind kind = Scan(sql, i, end);
        tokens.push_back({kind, std::string(sql.substr(i, end - i))});
        i = end;
    }
    return tokens;
}

std::string JoinTokens(const TSqlTokens& tokens, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < tokens.size() && i < to; ++i) out += tokens[i].Text;
    return out;
}

size_t NextSignificant(const TSqlTokens& tokens, size_t from) {
    for (size_t i = from; i < tokens.size(); ++i)
        if (tokens[i].Significant()) return i;
    return std::string::npos;
}

size_t PrevSignificant(const TSqlTokens& tokens, size_t before) {
    for (size_t i = before; i-- > 0;)
        if (tokens[i].Significant()) return i;
    return std::string::npos;
}

size_t MatchingParen(const TSqlTokens& tokens, size_t open) {
    int depth = 0;
    for (size_t i = open; i < tokens.size(); ++i) {
        if (tokens[i].IsSymbol("(")) ++depth;
        if (tokens[i].IsSymbol(")") && --depth == 0) return i;
    }
    return std::string::npos;
}

std::string Unquote(std::string_view quoted) {
    if (quoted.size() < 2) return std::string(quoted);
    const char open = quoted.front();
    const char close = open == '[' ? ']' : open;
    if (open != '"' && open != '\'' && open != '`' && open != '[') return std::string(quoted);
    std::string out;
    const size_t last = quoted.back() == close ? quoted.size() - 1 : quoted.size();
    for (size_t i = 1; i < last; ++i) {
        out += quoted[i];
        if (quoted[i] == close && open != '[' && i + 1 < last && quoted[i + 1] == close) ++i;
    }
    return out;
}

namespace {
std::string Enclose(std::string_view text, char quote) {
    std::string out(1, quote);
    for (char c : text) {
        out += c;
        if (c == quote) out += quote;
    }
    return out + quote;
}
}  // namespace

std::string QuoteName(std::string_view name) { return Enclose(name, '"'); }
std::string QuoteString(std::string_view text) { return Enclose(text, '\''); }

}  // namespace korvex
