// The text form in which a font is stored in the settings: name;size;charset;colour; followed by
// "b", "i", "u" for bold, italic, underline (in this order), e.g. "Tahoma;8;238;-2147483640;".
// The size is in points; the colour is a signed 32-bit colour value (0x00BBGGRR, or a system
// colour 0x800000nn as a negative number). TFontDesc keeps what QFont cannot: charset and colour.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

namespace korvex {

inline constexpr int kColorWindowText = static_cast<int>(0x80000008u);  // system colour 8
inline constexpr int kEastEuropeCharset = 238;

struct TFontDesc {
    QString name = QStringLiteral("Tahoma");
    int size = 8;
    int charset = kEastEuropeCharset;
    int color = kColorWindowText;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const TFontDesc&) const = default;
};

QString FontToText(const TFontDesc& font);
// Applies the fields to `font` as they are found: the name, size, charset and colour each once
// its ";" is seen (numbers that do not convert count as 10), then the styles after the fourth
// ";". True only when all four ";" were present.
bool FontFromText(const QString& text, TFontDesc& font);

// The QFont of a description (family, point size, styles) and back; charset and colour stay.
QFont ToQFont(const TFontDesc& desc);
void AssignQFont(const QFont& font, TFontDesc& desc);

// The colour a colour value stands for: 0x00BBGGRR directly, system colours through `palette`.
QColor ColorFromValue(int color, const QPalette& palette);

}  // namespace korvex
