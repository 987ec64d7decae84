#include "foundation/TextScan.h"

#include <utility>
#include <vector>

namespace korvex {

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// The closer that `c` opens, or NUL when it opens nothing.
char CloserOf(char c) {
    switch (c) {
        case '"': return '"';
        case '\'': return '\'';
        case '(': return ')';
        case '[': return ']';
        case '{': return '}';
        default: return '\0';
    }
}

}  // namespace

size_t FindLineEnd(std::string_view text, size_t from) {
    size_t i = from;
    while (i < text.size() && !IsLineEnd(text[i])) ++i;
    return i < text.size() ? i : text.size();
}

void SkipLineEnd(TTextCursor& cursor) {
    if (cursor.Peek() == '\r') ++cursor.pos;
    if (cursor.Peek() == '\n') ++cursor.pos;
}

void SkipBlanks(TTextCursor& cursor) {
    while (IsBlank(cursor.Peek())) ++cursor.pos;
}

size_t SkipBlanks(std::string_view text, size_t from) {
    TTextCursor cursor(text, from);
    SkipBlanks(cursor);
    return cursor.pos;
}

std::string ReadLine(TTextCursor& cursor) {
    if (cursor.AtEnd()) return {};
    const size_t end = FindLineEnd(cursor.text, cursor.pos);
    std::string line(cursor.text.substr(cursor.pos, end - cursor.pos));
    cursor.pos = end;
    SkipLineEnd(cursor);
    return line;
}

std::string TakeHead(std::string& text, char delimiter) {
    const size_t at = text.find(delimiter);
    if (at == std::string::npos) return std::exchange(text, std::string());
    std::string head = text.substr(0, at);
    text.erase(0, at + 1);
    return head;
}

std::string TakeToken(TTextCursor& cursor, char delimiter) {
    const size_t start = cursor.pos;
    while (!cursor.AtEnd() && cursor.Peek() != delimiter) ++cursor.pos;
    std::string token(cursor.text.substr(start, cursor.pos - start));
    if (!cursor.AtEnd()) ++cursor.pos;  // over the delimiter
    return token;
}

std::string FirstField(std::string_view text, char delimiter) {
    TTextCursor cursor(text);
    return TakeToken(cursor, delimiter);
}

std::string ReadQuoted(TTextCursor& cursor) {
    if (cursor.AtEnd()) return {};
    const char quote = cursor.Peek();
    ++cursor.pos;
    std::string inner;
    while (!cursor.AtEnd()) {
        const char c = cursor.Peek();
        ++cursor.pos;
        if (c != quote) {
            inner += c;
        } else if (cursor.Peek() == quote) {
            inner += quote;  // a doubled quote stands for one
            ++cursor.pos;
        } else {
            return inner;
        }
    }
    return inner;  // no closing quote: all that followed the opening one
}

std::string ExtractBracketed(std::string_view text, size_t& pos) {
    std::vector<char> expected;
    const size_t start = pos;
    size_t i = pos;
    while (i < text.size()) {
        const char c = text[i];
        if (!expected.empty() && c == expected.back()) {
            expected.pop_back();
        } else if (const char closer = CloserOf(c)) {
            expected.push_back(closer);
        } else if (c == '\\') {
            ++i;
        }
        ++i;
        if (expected.empty()) break;
    }
    if (!expected.empty())
        throw ETextError(std::string("Missing ") + expected.back() + " in \"" + std::string(text) +
                         "\"");
    if (i > text.size()) i = text.size();  // a backslash as the last byte
    pos = i;
    if (i <= start + 1) return {};
    return std::string(text.substr(start + 1, i - start - 2));
}

size_t FindChar(std::string_view text, size_t start, size_t end, char ch) {
    if (end > text.size()) end = text.size();
    for (size_t i = start; i < end; ++i)
        if (text[i] == ch) return i;
    return std::string_view::npos;
}

int CountChar(std::string_view text, char ch) {
    const size_t nul = text.find('\0');
    const std::string_view range = text.substr(0, nul);
    int count = ch == '\0' ? 1 : 0;
    for (char c : range)
        if (c == ch) ++count;
    return count;
}

int CountChar(std::string_view text, size_t start, size_t end, char ch) {
    if (end < start) return -1;
    if (end > text.size()) end = text.size();
    int count = 0;
    for (size_t i = start; i + 1 < end; ++i)
        if (text[i] == ch) ++count;
    return count;
}

}  // namespace korvex
