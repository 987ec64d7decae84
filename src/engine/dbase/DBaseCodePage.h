// Code pages of dBASE tables: the language driver byte of dBASE III/IV and FoxPro headers
// and the language driver name of dBASE 7 headers, both ways. Table: docs/formats/dbase.md.
#pragma once

#include <cstdint>
#include <string>

namespace korvex {

int CodePageFromLanguageId(uint8_t id);            // 0 when unknown or 0
int CodePageFromLanguageName(const std::string& name);  // "DBWINWE0" -> 1252, 0 when unknown
uint8_t LanguageIdForCodePage(int codePage);      // 0 when the code page has no byte
std::string LanguageNameForCodePage(int codePage);  // "" when unknown

}  // namespace korvex
