#include "foundation/TextUtil.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/FileStream.h"

namespace korvex {

namespace {

unsigned char Upper(char c) { return UpperCaseTable()[static_cast<unsigned char>(c)]; }

unsigned char AsciiUpper(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

char ByteAt(std::string_view text, size_t i) { return i < text.size() ? text[i] : '\0'; }

}  // namespace

std::vector<std::string>& SplitText(std::string_view text, std::string_view separator,
                                    std::vector<std::string>& list) {
    if (separator.empty()) {
        list.emplace_back(text);
        return list;
    }
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string_view::npos;
         start = at + separator.size())
        list.emplace_back(text.substr(start, at - start));
    list.emplace_back(text.substr(start));
    return list;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
    std::vector<std::string> list;
    SplitText(text, separator, list);
    return list;
}

std::string JoinStrings(const std::vector<std::string>& list, std::string_view separator) {
    std::string joined;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) joined += separator;
        joined += list[i];
    }
    return joined;
}

std::string ReplaceAll(std::string_view text, std::string_view pattern,
                       std::string_view replacement) {
    if (pattern.empty()) return std::string(text);
    std::string out;
    size_t start = 0;
    for (size_t at; (at = text.find(pattern, start)) != std::string_view::npos;
         start = at + pattern.size()) {
        out += text.substr(start, at - start);
        out += replacement;
    }
    out += text.substr(start);
    return out;
}

std::string UpperCaseText(std::string_view text) {
    std::string out(text);
    UpperCaseBuffer(out.data(), out.size());
    return out;
}

void UpperCaseBuffer(char* buffer, size_t count) { TranslateBuffer(buffer, count, UpperCaseTable()); }

void TranslateBuffer(char* buffer, size_t count, const TByteTable& table) {
    for (size_t i = 0; i < count; ++i)
        buffer[i] = static_cast<char>(table[static_cast<unsigned char>(buffer[i])]);
}

int CompareNoCase(std::string_view a, std::string_view b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char ca = ByteAt(a, i);
        const char cb = ByteAt(b, i);
        const int diff = static_cast<int>(Upper(ca)) - static_cast<int>(Upper(cb));
        if (diff != 0) return diff;
        if (i >= a.size() && i >= b.size()) break;  // both ended
    }
    return 0;
}

int CompareTextNoCase(std::string_view a, std::string_view b) {
    const int common = CompareNoCase(a, b, std::min(a.size(), b.size()));
    if (common != 0) return common;
    const auto diff = static_cast<long long>(a.size()) - static_cast<long long>(b.size());
    return static_cast<int>(std::clamp<long long>(diff, INT_MIN, INT_MAX));
}

bool SameStartNoCase(std::string_view a, std::string_view b, size_t n) {
    if (a.size() < n || b.size() < n) return a.size() == b.size();
    return CompareNoCase(a, b, n) == 0;
}

bool SamePrefixNoCase(std::string_view a, std::string_view b, size_t n) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    for (size_t i = 0; i < n; ++i) {
        const char ca = ByteAt(a, i);
        const char cb = ByteAt(b, i);
        if (AsciiUpper(ca) != AsciiUpper(cb)) return false;
        if (ca == '\0') break;
    }
    return true;
}

bool HasExtension(std::string_view name, std::string_view extension) {
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    const std::string_view own = name.substr(dot);
    return own.size() == extension.size() && SamePrefixNoCase(own, extension, own.size());
}

bool SameBytes(const void* a, const void* b, size_t n) {
    if (!a || !b) return false;
    return n == 0 || std::memcmp(a, b, n) == 0;
}

void ZeroBytes(void* buffer, size_t count) {
    if (count > 0) std::memset(buffer, 0, count);
}

void CopyBytes(void* destination, const void* source, size_t count) {
    if (count > 0) std::memmove(destination, source, count);
}

std::string ReadWholeFile(const std::string& path) {
    TFileStream file(path, TFileMode::OpenRead);
    std::string text;
    text.reserve(static_cast<size_t>(file.Size()));
    // Read to the end rather than to the size: files of the system may not know their size.
    std::vector<char> piece(65536);
    while (const size_t got = file.Read(piece.data(), piece.size())) text.append(piece.data(), got);
    return text;
}

void WriteWholeFile(const std::string& path, std::string_view text) {
    TFileStream file(path, TFileMode::Create);
    file.WriteBuffer(text.data(), text.size());
    file.Flush();
}

std::string AddTrailingBackslash(std::string_view path) {
    std::string out(path);
    if (!out.empty() && out.back() != kPathSeparator) out += kPathSeparator;
    return out;
}

std::string RemoveTrailingBackslash(std::string_view path) {
    std::string out(path);
    if (!out.empty() && out.back() == kPathSeparator) out.pop_back();
    return out;
}

}  // namespace korvex
