// Code pages of table data: conversion between a table's 8-bit code page and UTF-8 (the
// program's own texts), and the upper-casing table of the program's ANSI code page that the
// case-insensitive text helpers use. Built-in tables only: results are the same on every machine.
// Thread rules: conversions are free to call from any thread; SetAnsiCodePage is meant for start-up.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Errors.h"

namespace korvex {

// A byte or a character that a code page cannot convert, or an unknown code page.
class ECodePageError : public Exception {
public:
    using Exception::Exception;
};

inline constexpr int kCodePageIso8859_2 = 28592;  // ISO-8859-2 by its Windows number
inline constexpr int kDefaultAnsiCodePage = 1250;

using TByteTable = std::array<unsigned char, 256>;

// 437, 850, 852, 866, 1250, 1251, 1252 and 28592 (ISO-8859-2).
std::vector<int> SupportedCodePages();
bool IsSupportedCodePage(int codePage);
// "1250", "ISO-8859-2"; raises ECodePageError for an unknown code page.
std::string CodePageName(int codePage);

// The Unicode character of `byte` in `codePage`; raises ECodePageError naming the code page and
// the byte when the code page leaves the byte undefined.
char32_t ByteToUnicode(int codePage, unsigned char byte);
// The byte of `ch` in `codePage`, or false when the code page has no such character.
bool UnicodeToByte(int codePage, char32_t ch, unsigned char& byte);

// Raise ECodePageError for undefined bytes, characters the code page lacks and broken UTF-8.
std::string ToUtf8(std::string_view bytes, int codePage);
std::string FromUtf8(std::string_view utf8, int codePage);
// Appends the UTF-8 bytes of one character.
void AppendUtf8(std::string& out, char32_t ch);

// The simple (one character to one character) upper case of `ch`; itself when there is none.
// Covers the letters of the supported code pages (Latin-1, Latin Extended-A, Greek, Cyrillic).
char32_t SimpleUpperCase(char32_t ch);

// The upper-casing table of a code page: 0 to 32 map to themselves; every other byte maps to
// the byte of its upper-case letter when the code page holds that letter, else to itself.
TByteTable BuildUpperCaseTable(int codePage);

// The program's ANSI code page (default 1250) and its upper-casing table, used by
// UpperCaseText, CompareNoCase and the other helpers that ignore case through the table.
void SetAnsiCodePage(int codePage);  // raises ECodePageError for an unknown code page
int AnsiCodePage();
const TByteTable& UpperCaseTable();

}  // namespace korvex
