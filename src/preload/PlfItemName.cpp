#include "preload/PlfItemName.h"

#include "foundation/FileUtil.h"
#include "preload/PreLoadLayout.h"

namespace korvex {

namespace {

char32_t UpperLatin(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    const bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (evenUpper && (c & 1) == 1) return c - 1;
    if (oddUpper && (c & 1) == 0) return c - 1;
    return c;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {  // only two-byte forms occur below U+0800
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string UpperCaseItemName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        const bool twoByte = (b & 0xE0) == 0xC0 && i + 1 < name.size() &&
                             (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80;
        if (b < 0x80) {
            AppendUtf8(out, UpperLatin(b));
        } else if (twoByte) {
            const char32_t c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(name[i + 1]) & 0x3Fu);
            AppendUtf8(out, UpperLatin(c));
            ++i;
        } else {
            out += name[i];
        }
    }
    return out;
}

bool SameItemName(const std::string& a, const std::string& b) {
    return UpperCaseItemName(a) == UpperCaseItemName(b);
}

std::string CutItemName(const std::string& name) {
    if (name.size() <= kPlfMaxNameLength) return name;
    size_t n = kPlfMaxNameLength;
    // Step back over continuation bytes to the start of the sequence that does not fit.
    if ((static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) {
        size_t start = n;
        while (start > 0 && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) --start;
        if (static_cast<unsigned char>(name[start]) >= 0xC0) n = start;
    }
    return name.substr(0, n);
}

std::string TableItemName(const std::string& tableFileName) {
    return UpperCaseItemName(StemName(tableFileName));
}

}  // namespace korvex
