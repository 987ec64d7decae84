#include "foundation/CodePage.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "foundation/CodePageTables.h"

namespace korvex {

namespace {

namespace cpt = codepage_tables;

using TReverseTable = std::vector<std::pair<char32_t, unsigned char>>;  // sorted by character

const cpt::TCodePageTable* FindTable(int codePage) {
    for (size_t i = 0; i < cpt::kCodePageCount; ++i)
        if (cpt::kCodePages[i].number == codePage) return &cpt::kCodePages[i];
    return nullptr;
}

size_t TableIndex(int codePage) {
    const cpt::TCodePageTable* table = FindTable(codePage);
    if (!table) throw ECodePageError("Unknown code page " + std::to_string(codePage));
    return static_cast<size_t>(table - cpt::kCodePages);
}

const TReverseTable& ReverseTable(int codePage) {
    static const std::vector<TReverseTable> reverse = [] {
        std::vector<TReverseTable> all(cpt::kCodePageCount);
        for (size_t i = 0; i < cpt::kCodePageCount; ++i) {
            for (int b = 0; b < 256; ++b) {
                const char16_t ch = cpt::kCodePages[i].toUnicode[b];
                if (ch != cpt::kUndefined) all[i].emplace_back(ch, static_cast<unsigned char>(b));
            }
            std::sort(all[i].begin(), all[i].end());
        }
        return all;
    }();
    return reverse[TableIndex(codePage)];
}

std::string HexCode(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}


// The next character of `utf8` at `pos` (moved past it); raises for malformed sequences.
char32_t NextUtf8(std::string_view utf8, size_t& pos, int codePage) {
    const size_t start = pos;
    const auto fail = [&]() -> char32_t {
        throw ECodePageError("Cannot convert text to code page " + CodePageName(codePage) +
                             ": invalid UTF-8 at offset " + std::to_string(start));
    };
    const auto lead = static_cast<unsigned char>(utf8[pos++]);
    if (lead < 0x80) return lead;
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (more == 0 || lead > 0xF4) return fail();
    char32_t ch = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        if (pos >= utf8.size()) return fail();
        const auto next = static_cast<unsigned char>(utf8[pos++]);
        if ((next & 0xC0) != 0x80) return fail();
        ch = (ch << 6) | (next & 0x3F);
    }
    static const char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (ch < kSmallest[more] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return fail();
    return ch;
}

const std::vector<TByteTable>& AllUpperCaseTables() {
    static const std::vector<TByteTable> tables = [] {
        std::vector<TByteTable> all;
        for (size_t i = 0; i < cpt::kCodePageCount; ++i)
            all.push_back(BuildUpperCaseTable(cpt::kCodePages[i].number));
        return all;
    }();
    return tables;
}

std::atomic<int> g_ansiCodePage{kDefaultAnsiCodePage};

}  // namespace

void AppendUtf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

std::vector<int> SupportedCodePages() {
    std::vector<int> numbers;
    for (size_t i = 0; i < cpt::kCodePageCount; ++i) numbers.push_back(cpt::kCodePages[i].number);
    return numbers;
}

bool IsSupportedCodePage(int codePage) { return FindTable(codePage) != nullptr; }

std::string CodePageName(int codePage) { return cpt::kCodePages[TableIndex(codePage)].name; }

char32_t ByteToUnicode(int codePage, unsigned char byte) {
    const char16_t ch = cpt::kCodePages[TableIndex(codePage)].toUnicode[byte];
    if (ch == cpt::kUndefined)
        throw ECodePageError("Byte 0x" + HexCode(byte, 2) + " has no character in code page " +
                             CodePageName(codePage));
    return ch;
}

bool UnicodeToByte(int codePage, char32_t ch, unsigned char& byte) {
    const TReverseTable& table = ReverseTable(codePage);
    const auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(ch, '\0'),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (it == table.end() || it->first != ch) return false;
    byte = it->second;
    return true;
}

std::string ToUtf8(std::string_view bytes, int codePage) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) AppendUtf8(out, ByteToUnicode(codePage, static_cast<unsigned char>(c)));
    return out;
}

std::string FromUtf8(std::string_view utf8, int codePage) {
    TableIndex(codePage);  // an unknown code page fails even for an empty text
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const char32_t ch = NextUtf8(utf8, pos, codePage);
        unsigned char byte = 0;
        if (!UnicodeToByte(codePage, ch, byte))
            throw ECodePageError("Character U+" + HexCode(ch, 4) + " has no byte in code page " +
                                 CodePageName(codePage));
        out += static_cast<char>(byte);
    }
    return out;
}

char32_t SimpleUpperCase(char32_t ch) {
    const auto* begin = cpt::kUpperPairs;
    const auto* end = cpt::kUpperPairs + cpt::kUpperPairCount;
    const auto* it = std::lower_bound(begin, end, ch,
                                      [](const cpt::TCasePair& p, char32_t c) { return p.lower < c; });
    return it != end && it->lower == ch ? it->upper : ch;
}

TByteTable BuildUpperCaseTable(int codePage) {
    const cpt::TCodePageTable& source = cpt::kCodePages[TableIndex(codePage)];
    TByteTable table{};
    for (int b = 0; b < 256; ++b) {
        auto mapped = static_cast<unsigned char>(b);
        const char16_t ch = source.toUnicode[b];
        if (b > 32 && ch != cpt::kUndefined) {
            unsigned char upper = 0;
            if (UnicodeToByte(codePage, SimpleUpperCase(ch), upper)) mapped = upper;
        }
        table[static_cast<size_t>(b)] = mapped;
    }
    return table;
}

void SetAnsiCodePage(int codePage) {
    TableIndex(codePage);
    g_ansiCodePage.store(codePage);
}

int AnsiCodePage() { return g_ansiCodePage.load(); }

const TByteTable& UpperCaseTable() { return AllUpperCaseTables()[TableIndex(AnsiCodePage())]; }

}  // namespace korvex
