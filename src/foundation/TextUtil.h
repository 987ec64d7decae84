// Text, buffer, file and path helpers: splitting and joining, case-insensitive comparison
// through the upper-casing table of the program's ANSI code page (CodePage.h), whole-file reads
// and writes. Texts are byte strings in the table's code page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CodePage.h"

namespace korvex {

// Appends the pieces of `text` between occurrences of `separator` (case-sensitive) to `list`,
// the last piece included even when empty; an empty text gives one empty piece, an empty
// separator the whole text. Answers `list`.
std::vector<std::string>& SplitText(std::string_view text, std::string_view separator,
                                    std::vector<std::string>& list);
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);
// The items with `separator` between them (not after the last); empty for an empty list.
std::string JoinStrings(const std::vector<std::string>& list, std::string_view separator);
// Every non-overlapping occurrence of `pattern`, left to right, replaced; an empty pattern
// replaces nothing.
std::string ReplaceAll(std::string_view text, std::string_view pattern,
                       std::string_view replacement);

// Through the upper-casing table.
std::string UpperCaseText(std::string_view text);
void UpperCaseBuffer(char* buffer, size_t count);
void TranslateBuffer(char* buffer, size_t count, const TByteTable& table);
// Compares up to `n` bytes through the table (bytes past a text's end count as NUL): 0 when
// equal, else the upper-cased byte of `a` minus that of `b` at the first difference.
int CompareNoCase(std::string_view a, std::string_view b, size_t n);
// CompareNoCase over the common length, then the length of `a` minus the length of `b`.
int CompareTextNoCase(std::string_view a, std::string_view b);
// When both have at least `n` bytes: whether their first `n` agree through the table; when
// either is shorter: whether the two have the same length (bytes not compared).
bool SameStartNoCase(std::string_view a, std::string_view b, size_t n);

// Ignoring the case of the ASCII letters only. Both empty: true; one empty: false; else
// whether the first `n` bytes agree, a text's end counting as a NUL byte.
bool SamePrefixNoCase(std::string_view a, std::string_view b, size_t n);
// Whether the extension of `name` (from its last dot) is `extension` (".db"), ASCII case ignored.
bool HasExtension(std::string_view name, std::string_view extension);
// False when either buffer is absent; true for n = 0; else whether the n bytes are equal.
bool SameBytes(const void* a, const void* b, size_t n);
void ZeroBytes(void* buffer, size_t count);
void CopyBytes(void* destination, const void* source, size_t count);  // overlap allowed

// The whole content of a file; raises EFileError naming the file when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Creates or truncates the file and writes `text`; raises EFileError on any failure.
void WriteWholeFile(const std::string& path, std::string_view text);

// Path separator of the platform ('/' here); "backslash" in the names is that separator.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif
// Appends the separator to a non-empty path that does not end with one.
std::string AddTrailingBackslash(std::string_view path);
// Drops one final separator if present.
std::string RemoveTrailingBackslash(std::string_view path);

// The larger of the two; the first when they are equal.
inline long long LargerOf(long long a, long long b) { return b > a ? b : a; }

}  // namespace korvex
