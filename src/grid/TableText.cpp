#include "grid/TableText.h"

#include <algorithm>

#include "foundation/CodePage.h"

namespace korvex {

namespace {

int EffectiveCodePage(int codePage) {
    return codePage > 0 && IsSupportedCodePage(codePage) ? codePage : AnsiCodePage();
}

}  // namespace

QString TableToQString(const std::string& bytes, int codePage) {
    const int cp = EffectiveCodePage(codePage);
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += QChar(byte);
            continue;
        }
        try {
            text += QChar(static_cast<char16_t>(ByteToUnicode(cp, byte)));
        } catch (const ECodePageError&) {
            text += QChar(QChar::ReplacementCharacter);
        }
    }
    return text;
}

std::string QStringToTable(const QString& text, int codePage) {
    const QByteArray utf8 = text.toUtf8();
    const std::string_view view(utf8.constData(), static_cast<size_t>(utf8.size()));
    // Plain ASCII is the same in every code page; anything else written through a stand-in
    // code page would end up as other letters in the table.
    const bool known = codePage <= 0 || IsSupportedCodePage(codePage);
    if (!known && std::any_of(view.begin(), view.end(), [](char c) { return c & 0x80; }))
        throw ECodePageError("Code page " + std::to_string(codePage) +
                             " is not supported: only plain ASCII text can be written to this table");
    return FromUtf8(view, EffectiveCodePage(codePage));
}

}  // namespace korvex
