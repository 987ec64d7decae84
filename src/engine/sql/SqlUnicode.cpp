#include "engine/sql/SqlUnicode.h"

#include <locale.h>

#include <array>
#include <cwctype>
#include <utility>
#include <vector>

#include "engine/EngineError.h"
#include "foundation/CodePage.h"

namespace korvex {

namespace {

// Decodes one UTF-8 sequence at `i`; broken sequences read as U+FFFD one byte at a time.
char32_t DecodeAt(std::string_view s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) > s.size()) return 0xFFFD;
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((cc & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<size_t>(extra);
    return cp;
}

void Encode(char32_t cp, std::string& out) { AppendUtf8(out, cp); }

// The process locale may be "C", whose case mappings stop at ASCII; a UTF-8 locale object of
// our own gives the Unicode ones whatever the process uses.
locale_t UnicodeLocale() {
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

char32_t Upper(char32_t cp) {
    if (cp < 0x80) return cp >= 'a' && cp <= 'z' ? cp - 32 : cp;
    const locale_t loc = UnicodeLocale();
    return loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc)) : cp;
}

char32_t Lower(char32_t cp) {
    if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    const locale_t loc = UnicodeLocale();
    return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)) : cp;
}

using TDecodeTable = std::array<char32_t, 256>;

// Every supported code page decoded once; undefined bytes read as U+FFFD.
const TDecodeTable& DecodeTable(int codePage) {
    static const std::vector<std::pair<int, TDecodeTable>> tables = [] {
        std::vector<std::pair<int, TDecodeTable>> all;
        for (int page : SupportedCodePages()) {
            TDecodeTable t{};
            for (int b = 0; b < 256; ++b) {
                try {
                    t[static_cast<size_t>(b)] = ByteToUnicode(page, static_cast<unsigned char>(b));
                } catch (const ECodePageError&) {
                    t[static_cast<size_t>(b)] = 0xFFFD;
                }
            }
            all.emplace_back(page, t);
        }
        return all;
    }();
    const int page = SqlTextCodePage(codePage);
    for (const auto& [number, table] : tables)
        if (number == page) return table;
    return tables.front().second;  // not reached: the ANSI code page is always supported
}

bool ToByte(char32_t cp, int page, unsigned char& byte) {
    if (cp < 0x80) {
        byte = static_cast<unsigned char>(cp);
        return true;
    }
    return UnicodeToByte(page, cp, byte);
}

template <typename Map>
std::string MapUtf8(std::string_view s, Map map) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) Encode(map(DecodeAt(s, i)), out);
    return out;
}

}  // namespace

bool IsAsciiText(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string TableTextToUtf8(std::string_view bytes, int codePage) {
    if (IsAsciiText(bytes)) return std::string(bytes);
    const TDecodeTable& table = DecodeTable(codePage);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (unsigned char c : bytes) Encode(table[c], out);
    return out;
}

namespace {

// The table bytes of a UTF-8 text; a character the code page cannot hold is an error, or "?"
// when `lossy`.
std::string ToTableText(std::string_view utf8, int codePage, bool lossy) {
    if (IsAsciiText(utf8)) return std::string(utf8);
    const int page = SqlTextCodePage(codePage);
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        unsigned char byte = 0;
        if (ToByte(DecodeAt(utf8, i), page, byte)) {
            out += static_cast<char>(byte);
        } else if (lossy) {
            out += '?';
        } else {
            throw EDBEngineError(kErrValueOutOfRange, "The text '" + std::string(utf8) +
                                                          "' has characters that code page " +
                                                          CodePageName(page) + " cannot hold");
        }
    }
    return out;
}

}  // namespace

std::string Utf8ToTableText(std::string_view utf8, int codePage) { return ToTableText(utf8, codePage, false); }

std::string Utf8ToTableTextLossy(std::string_view utf8, int codePage) { return ToTableText(utf8, codePage, true); }

int SqlTextCodePage(int codePage) { return IsSupportedCodePage(codePage) ? codePage : AnsiCodePage(); }

std::string UpperUtf8(std::string_view utf8) { return MapUtf8(utf8, Upper); }
std::string LowerUtf8(std::string_view utf8) { return MapUtf8(utf8, Lower); }

int CompareUtf8NoCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = Upper(DecodeAt(a, i));
        const char32_t y = Upper(DecodeAt(b, j));
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    return j < b.size() ? -1 : 0;
}

}  // namespace korvex
