// Cursor-based scanning of definition and script lines: line ends, blanks, tokens, quoted texts
// and bracketed groups. Texts are byte strings in the table's code page; a cursor's text ends at
// its last byte or at a NUL byte, whichever comes first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/Errors.h"

namespace korvex {

// A bracketed group that is never closed; the message names the missing character.
class ETextError : public Exception {
public:
    using Exception::Exception;
};

// A reading position inside a text. It views the text: the text must outlive the cursor.
struct TTextCursor {
    std::string_view text;
    size_t pos = 0;

    TTextCursor() = default;
    explicit TTextCursor(std::string_view t, size_t p = 0) : text(t), pos(p) {}

    // The byte `ahead` places after the cursor, NUL at (or past) the end of the text.
    char Peek(size_t ahead = 0) const {
        const size_t i = pos + ahead;
        return i < text.size() ? text[i] : '\0';
    }
    bool AtEnd() const { return Peek() == '\0'; }
};

// Space, tab, CR or LF.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The index of the first CR, LF or NUL at or after `from`; text.size() when there is none.
size_t FindLineEnd(std::string_view text, size_t from);
// Moves over one CR, then over one LF (CR LF, CR and LF each count as one line end).
void SkipLineEnd(TTextCursor& cursor);
// Moves over blanks. The value form answers the index of the first non-blank at or after `from`.
void SkipBlanks(TTextCursor& cursor);
size_t SkipBlanks(std::string_view text, size_t from);
// The text up to the line end, the cursor left past the line end; empty at the end of the text.
std::string ReadLine(TTextCursor& cursor);

// The part of `text` before the first `delimiter`, leaving the part after it in `text`; with no
// delimiter, the whole text, leaving `text` empty.
std::string TakeHead(std::string& text, char delimiter);
// The same on a cursor: the bytes before the delimiter, the cursor moved past it; with no
// delimiter, the rest of the text, the cursor moved to the end.
std::string TakeToken(TTextCursor& cursor, char delimiter);
// The part of `text` before the first `delimiter` (all of it when there is none).
std::string FirstField(std::string_view text, char delimiter);

// A quoted text at the cursor, whose byte is the quote character: the inner text with doubled
// quotes collapsed, the cursor left just after the closing quote. A text that ends before its
// closing quote gives everything after the opening quote, the cursor at the end. Empty at the end.
std::string ReadQuoted(TTextCursor& cursor);

// The text inside the bracketed or quoted group that opens at index `pos` (0-based): (), [], {},
// "" or ''; a backslash skips the next byte, and every opener counts, inside quotes too. `pos` is
// left just after the closer. Empty when the byte at `pos` opens nothing (then `pos` moves one on).
// Raises ETextError "Missing ) in \"text\"" when the text ends before the group closes.
std::string ExtractBracketed(std::string_view text, size_t& pos);

// The index of the first `ch` in [start, end), or npos (also when start is not before end).
size_t FindChar(std::string_view text, size_t start, size_t end, char ch);
// How often `ch` occurs in `text` up to and including its terminating NUL (so a NUL counts once
// more than it occurs inside).
int CountChar(std::string_view text, char ch);
// How often `ch` occurs in [start, end) not counting the range's last byte; -1 when end < start.
int CountChar(std::string_view text, size_t start, size_t end, char ch);

}  // namespace korvex
