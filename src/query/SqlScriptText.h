// The text of an SQL script file and back. A file is read as UTF-8 when it is valid UTF-8 with
// characters beyond ASCII, else in the program's code page; bytes that code page leaves
// undefined are carried as private-use characters (U+F700 + byte) and written back as the same
// bytes, so a script opened and saved unchanged keeps every byte. No state; any thread.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

struct TScriptText {
    std::string Utf8;        // the text as the editor shows it
    bool IsUtf8 = false;     // the file was UTF-8, and is written back so
    bool KeptBytes = false;  // bytes the code page leaves undefined were carried through
};

TScriptText DecodeScript(std::string_view bytes, int codePage);
// Raises ECodePageError naming a character the code page cannot hold (a UTF-8 script takes
// every character); nothing is written in place of one.
std::string EncodeScript(std::string_view utf8, bool isUtf8, int codePage);

}  // namespace korvex
