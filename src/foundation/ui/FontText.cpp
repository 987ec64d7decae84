#include "foundation/ui/FontText.h"

namespace korvex {

namespace {

int ToIntOr10(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 10;
}

}  // namespace

QString FontToText(const TFontDesc& font) {
    QString text = QStringLiteral("%1;%2;%3;%4;")
                       .arg(font.name)
                       .arg(font.size)
                       .arg(font.charset)
                       .arg(font.color);
    if (font.bold) text += u'b';
    if (font.italic) text += u'i';
    if (font.underline) text += u'u';
    return text;
}

bool FontFromText(const QString& text, TFontDesc& font) {
    qsizetype start = 0;
    const auto next = [&](QString& field) {
        const qsizetype semi = text.indexOf(u';', start);
        if (semi < 0) return false;
        field = text.mid(start, semi - start);
        start = semi + 1;
        return true;
    };
    QString field;
    if (!next(field)) return false;
    font.name = field;
    if (!next(field)) return false;
    font.size = ToIntOr10(field);
    if (!next(field)) return false;
    font.charset = ToIntOr10(field);
    if (!next(field)) return false;
    font.color = ToIntOr10(field);
    const QString styles = text.mid(start);
    font.bold = styles.contains(u'b');
    font.italic = styles.contains(u'i');
    font.underline = styles.contains(u'u');
    return true;
}

QFont ToQFont(const TFontDesc& desc) {
    QFont font(desc.name);
    if (desc.size > 0) font.setPointSize(desc.size);
    font.setBold(desc.bold);
    font.setItalic(desc.italic);
    font.setUnderline(desc.underline);
    return font;
}

void AssignQFont(const QFont& font, TFontDesc& desc) {
    desc.name = font.family();
    if (font.pointSize() > 0) desc.size = font.pointSize();
    desc.bold = font.bold();
    desc.italic = font.italic();
    desc.underline = font.underline();
}

QColor ColorFromValue(int color, const QPalette& palette) {
    const auto value = static_cast<unsigned>(color);
    if ((value & 0xFF000000u) == 0x80000000u) {
        switch (value & 0xFFu) {
            case 5: return palette.color(QPalette::Base);               // window background
            case 13: return palette.color(QPalette::Highlight);
            case 14: return palette.color(QPalette::HighlightedText);
            case 15: return palette.color(QPalette::Button);
            case 18: return palette.color(QPalette::ButtonText);
            default: return palette.color(QPalette::WindowText);        // 8 and the rest
        }
    }
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

}  // namespace korvex
