// The SQL tokenizer: splits a statement into words, quoted names, string literals, numbers,
// symbols, blanks and comments, keeping every character, so that rewriting passes can work on
// tokens and join them back without disturbing text inside quotes or comments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

enum class TSqlTokenKind { Space, Comment, Word, QuotedName, String, Number, Symbol };

struct TSqlToken {
    TSqlTokenKind Kind = TSqlTokenKind::Space;
    std::string Text;  // exactly as written, quotes included

    bool IsWord(std::string_view upperWord) const;  // a word equal to it, any letter case
    bool IsSymbol(std::string_view symbol) const { return Kind == TSqlTokenKind::Symbol && Text == symbol; }
    bool Significant() const { return Kind != TSqlTokenKind::Space && Kind != TSqlTokenKind::Comment; }
};

using TSqlTokens = std::vector<TSqlToken>;

// An unterminated quote or comment runs to the end of the text (SQLite reports it later).
TSqlTokens TokenizeSql(std::string_view sql);
std::string JoinTokens(const TSqlTokens& tokens, size_t from = 0, size_t to = std::string::npos);

// Index of the next/previous significant token, or npos.
size_t NextSignificant(const TSqlTokens& tokens, size_t from);
size_t PrevSignificant(const TSqlTokens& tokens, size_t before);
// Given the index of a "(" symbol: the index of its matching ")", or npos.
size_t MatchingParen(const TSqlTokens& tokens, size_t open);

// The name inside a quoted name or the text of a string literal, doubled quotes undone.
std::string Unquote(std::string_view quoted);
// A name as a double-quoted identifier, inner double quotes doubled.
std::string QuoteName(std::string_view name);
// A text as a single-quoted literal, inner apostrophes doubled.
std::string QuoteString(std::string_view text);

}  // namespace korvex
