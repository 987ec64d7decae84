// Statement splitting and classification for the SQL page: the editor's text is taken apart
// into statements at ";" outside quotes, brackets and comments, and each statement is judged
// as one that returns rows (opened) or one that is executed. Byte strings (UTF-8 or the
// program's code page: every delimiter is ASCII). No state; free to call from any thread.
#pragma once

#include <string>
#include <vector>

namespace korvex {

enum class TStatementKind { Unknown = 0, Open = 1, Execute = 2 };

// The kind by the first word after leading comments: "select" opens; "update", "delete",
// "insert", "alter" and "create" execute (any case, compared on the keyword's own letters);
// anything else, an empty text and an unclosed leading comment are Unknown.
TStatementKind ClassifyStatement(const std::string& text);

// Takes the next statement off the front of `rest`: true with the trimmed statement, `rest`
// left after the ";" and the control characters and blanks that follow it; false, with `rest`
// emptied, when only blanks and empty statements are left. A ";" inside quotes, brackets,
// "/* */" or "--" comments belongs to the statement. Raises ETextError "Missing X in "text""
// (X the expected closer, the whole text quoted) when a quote, a bracket or a comment is
// still open at the end of the text; `rest` is then unchanged.
bool NextStatement(std::string& rest, std::string& statement);
// Every statement of `text`, through NextStatement: a text that does not split raises its
// ETextError before any statement is handed out.
std::vector<std::string> SplitStatements(std::string text);

// The name without its extension when one of its last six characters is "." (the text before
// the last "."); else the name unchanged.
std::string StripExtension(const std::string& name);

}  // namespace korvex
