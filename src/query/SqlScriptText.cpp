#include "query/SqlScriptText.h"

#include "foundation/CodePage.h"

namespace korvex {

namespace {

constexpr char32_t kKeptByteBase = 0xF700;


// The character at `pos` (moved past it); false on a broken, overlong or surrogate sequence.
bool NextChar(std::string_view s, size_t& pos, char32_t& ch) {
    const auto b = static_cast<unsigned char>(s[pos]);
    int more = 0;
    char32_t min = 0;
    if (b < 0x80) {
        ch = b;
        ++pos;
        return true;
    } else if ((b & 0xE0) == 0xC0) {
        more = 1, ch = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        more = 2, ch = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        more = 3, ch = b & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (pos + static_cast<size_t>(more) >= s.size()) return false;
    for (int k = 1; k <= more; ++k) {
        const auto c = static_cast<unsigned char>(s[pos + static_cast<size_t>(k)]);
        if ((c & 0xC0) != 0x80) return false;
        ch = (ch << 6) | (c & 0x3F);
    }
    if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return false;
    pos += static_cast<size_t>(more) + 1;
    return true;
}

bool IsUtf8BeyondAscii(std::string_view bytes) {
    bool beyond = false;
    for (size_t pos = 0; pos < bytes.size();) {
        char32_t ch = 0;
        if (!NextChar(bytes, pos, ch)) return false;
        beyond = beyond || ch >= 0x80;
    }
    return beyond;
}

}  // namespace

TScriptText DecodeScript(std::string_view bytes, int codePage) {
    TScriptText result;
    if (IsUtf8BeyondAscii(bytes)) {
        result.Utf8 = std::string(bytes);
        result.IsUtf8 = true;
        return result;
    }
    result.Utf8.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        char32_t ch = b;
        if (b >= 0x80) {
            try {
                ch = ByteToUnicode(codePage, b);
            } catch (const ECodePageError&) {
                ch = kKeptByteBase + b;
                result.KeptBytes = true;
            }
        }
        AppendUtf8(result.Utf8, ch);
    }
    return result;
}

std::string EncodeScript(std::string_view utf8, bool isUtf8, int codePage) {
    if (isUtf8) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t ch = 0;
        if (!NextChar(utf8, pos, ch)) throw ECodePageError("The script's text is not valid UTF-8");
        unsigned char b = 0;
        if (ch < 0x80) {
            out += static_cast<char>(ch);
        } else if (ch >= kKeptByteBase + 0x80 && ch <= kKeptByteBase + 0xFF) {
            out += static_cast<char>(ch - kKeptByteBase);
        } else if (UnicodeToByte(codePage, ch, b)) {
            out += static_cast<char>(b);
        } else {
            std::string name;
            AppendUtf8(name, ch);
            throw ECodePageError("The character \"" + name + "\" cannot be written in code page " +
                                 CodePageName(codePage) + "; save the script with it removed or replaced");
        }
    }
    return out;
}

}  // namespace korvex
