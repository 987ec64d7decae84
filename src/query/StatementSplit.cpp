#include "query/StatementSplit.h"

#include <string_view>

#include "foundation/TextScan.h"

namespace korvex {

namespace {

bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsControlOrBlank(s[b])) ++b;
    while (e > b && IsControlOrBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

[[noreturn]] void Missing(std::string_view closer, const std::string& text) {
    throw ETextError("Missing " + std::string(closer) + " in \"" + text + "\"");
}

char CloserOf(char c) {
    switch (c) {
        case '(': return ')';
        case '[': return ']';
        case '{': return '}';
        default: return '\0';
    }
}

bool IsQuote(char c) { return c == '"' || c == '\''; }
bool StartsAt(const std::string& t, size_t i, std::string_view what) { return t.compare(i, what.size(), what) == 0; }

// Each Skip answers the index just past the element that opens at `i`.

// A doubled quote inside stands for itself.
size_t SkipQuoted(const std::string& t, size_t i) {
    const char q = t[i];
    for (size_t j = i + 1; j < t.size(); ++j) {
        if (t[j] != q) continue;
        if (j + 1 < t.size() && t[j + 1] == q) {
            ++j;
            continue;
        }
        return j + 1;
    }
    Missing(std::string_view(&q, 1), t);
}

size_t SkipBlockComment(const std::string& t, size_t i) {
    const size_t end = t.find("*/", i + 2);
    if (end == std::string::npos) Missing("*/", t);
    return end + 2;
}

size_t SkipLineComment(const std::string& t, size_t i) {
    const size_t end = t.find_first_of("\r\n", i + 2);
    return end == std::string::npos ? t.size() : end;
}

// A quote or a comment at `i`: the index past it; else npos.
size_t SkipQuoteOrComment(const std::string& t, size_t i) {
    if (IsQuote(t[i])) return SkipQuoted(t, i);
    if (StartsAt(t, i, "/*")) return SkipBlockComment(t, i);
    if (StartsAt(t, i, "--")) return SkipLineComment(t, i);
    return std::string::npos;
}

// Brackets nest with a stack of expected closers. Quoted texts and comments inside are taken
// whole, so a bracket or a quote in them never counts; a backslash skips the next byte.
size_t SkipBracketed(const std::string& t, size_t i) {
    std::string expected(1, CloserOf(t[i]));
    size_t j = i + 1;
    while (!expected.empty()) {
        if (j >= t.size()) Missing(std::string_view(&expected.back(), 1), t);
        const char c = t[j];
        if (c == expected.back()) {
            expected.pop_back();
            ++j;
        } else if (const size_t past = SkipQuoteOrComment(t, j); past != std::string::npos) {
            j = past;
        } else if (c == '\\') {
            j += 2;
        } else {
            if (const char closer = CloserOf(c)) expected.push_back(closer);
            ++j;
        }
    }
    return j;
}

// The statement without its comments, for telling a statement of comments only from one to run.
bool OnlyComments(const std::string& statement) {
    size_t i = 0;
    while (i < statement.size()) {
        if (IsControlOrBlank(statement[i])) ++i;
        else if (StartsAt(statement, i, "/*")) i = SkipBlockComment(statement, i);
        else if (StartsAt(statement, i, "--")) i = SkipLineComment(statement, i);
        else return false;
    }
    return true;
}

bool StartsWithWordNoCase(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

}  // namespace

TStatementKind ClassifyStatement(const std::string& textIn) {
    std::string text = Trim(textIn);
    for (;;) {
        if (StartsAt(text, 0, "/*")) {
            const size_t end = text.find("*/", 2);
            if (end == std::string::npos) return TStatementKind::Unknown;
            text = Trim(std::string_view(text).substr(end + 2));
        } else if (StartsAt(text, 0, "--")) {
            text = Trim(std::string_view(text).substr(SkipLineComment(text, 0)));
        } else {
            break;
        }
    }
    if (text.empty()) return TStatementKind::Unknown;
    if (StartsWithWordNoCase(text, "select")) return TStatementKind::Open;
    for (const char* word : {"update", "delete", "insert", "alter", "create"})
        if (StartsWithWordNoCase(text, word)) return TStatementKind::Execute;
    return TStatementKind::Unknown;
}

bool NextStatement(std::string& rest, std::string& statement) {
    const std::string& t = rest;
    size_t start = 0;
    size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (const size_t past = SkipQuoteOrComment(t, i); past != std::string::npos) {
            i = past;
        } else if (CloserOf(c)) {
            i = SkipBracketed(t, i);
        } else if (c == ';') {
            std::string found = Trim(std::string_view(t).substr(start, i - start));
            for (++i; i < t.size() && IsControlOrBlank(t[i]) && t[i] != '\0';) ++i;
            if (found.empty() || OnlyComments(found)) {
                start = i;
                continue;
            }
            statement = std::move(found);
            rest.erase(0, i);
            return true;
        } else {
            ++i;
        }
    }
    std::string found = Trim(std::string_view(t).substr(start));
    rest.clear();
    if (found.empty() || OnlyComments(found)) return false;
    statement = std::move(found);
    return true;
}

std::vector<std::string> SplitStatements(std::string text) {
    std::vector<std::string> statements;
    std::string statement;
    while (NextStatement(text, statement)) statements.push_back(std::move(statement));
    return statements;
}

std::string StripExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot > 6) return name;
    return name.substr(0, dot);
}

}  // namespace korvex
