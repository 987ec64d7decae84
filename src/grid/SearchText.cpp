#include "grid/SearchText.h"

#include <QStringList>

#include "engine/DateUtil.h"
#include "engine/FieldText.h"

namespace korvex {

namespace {

struct TFold {
    char32_t letter;
    char base;
};

// The letters the search folds; both cases of each.
constexpr TFold kFolds[] = {
    {U'á', 'a'}, {U'Á', 'A'}, {U'č', 'c'}, {U'Č', 'C'}, {U'ď', 'd'}, {U'Ď', 'D'}, {U'é', 'e'}, {U'É', 'E'},
    {U'ě', 'e'}, {U'Ě', 'E'}, {U'í', 'i'}, {U'Í', 'I'}, {U'ľ', 'l'}, {U'Ľ', 'L'}, {U'ň', 'n'}, {U'Ň', 'N'},
    {U'ó', 'o'}, {U'Ó', 'O'}, {U'ř', 'r'}, {U'Ř', 'R'}, {U'š', 's'}, {U'Š', 'S'}, {U'ť', 't'}, {U'Ť', 'T'},
    {U'ú', 'u'}, {U'Ú', 'U'}, {U'ů', 'u'}, {U'Ů', 'U'}, {U'ý', 'y'}, {U'Ý', 'Y'}, {U'ž', 'z'}, {U'Ž', 'Z'},
};

int Number(const QString& part) {
    bool ok = false;
    const int n = part.trimmed().toInt(&ok);
    return ok ? n : 0;
}

}  // namespace

TByteTable AccentFoldTable(int codePage) {
    if (codePage == 0 || !IsSupportedCodePage(codePage)) codePage = AnsiCodePage();
    TByteTable table{};
    for (int b = 0; b < 128; ++b) table[static_cast<size_t>(b)] = static_cast<unsigned char>(b);
    for (const TFold& f : kFolds) {
        unsigned char byte = 0;
        if (UnicodeToByte(codePage, f.letter, byte) && byte >= 128) table[byte] = static_cast<unsigned char>(f.base);
    }
    return table;
}

TByteTable FoldUpperTable(int codePage) {
    if (codePage == 0 || !IsSupportedCodePage(codePage)) codePage = AnsiCodePage();
    const TByteTable fold = AccentFoldTable(codePage);
    const TByteTable upper = BuildUpperCaseTable(codePage);
    TByteTable table{};
    for (size_t b = 0; b < table.size(); ++b) {
        // A letter the fold leaves out stays itself (in upper case): were it 0, which ends a
        // comparison, "Mü" would find "Mäder".
        unsigned char c = b >= 128 && fold[b] == 0 ? upper[b] : fold[b];
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        table[b] = c;
    }
    return table;
}

QChar DateSeparator() {
    for (const char c : FormatSettings().ShortDateFormat)
        if (c != 'd' && c != 'm' && c != 'y' && c != 'D' && c != 'M' && c != 'Y') return QLatin1Char(c);
    return QLatin1Char('.');
}

std::optional<int32_t> ReadSearchDate(const QString& text, QChar separator, int currentYear) {
    QString cleaned = text;
    for (QChar& c : cleaned)
        if (!c.isDigit() && c != separator) c = QLatin1Char(' ');
    const int first = cleaned.indexOf(separator);
    const int second = first < 0 ? -1 : cleaned.indexOf(separator, first + 1);
    const QString dayText = first < 0 ? cleaned : cleaned.left(first);
    const QString monthText = first < 0 ? QString() : cleaned.mid(first + 1, second < 0 ? -1 : second - first - 1);
    const QString yearText = second < 0 ? QString() : cleaned.mid(second + 1);
    const int day = Number(dayText), month = Number(monthText);
    int year = Number(yearText);
    if (day == 0 || month == 0) return std::nullopt;
    if (year == 0) year = currentYear;
    else if (year < 100) year += year >= 50 ? 1900 : 2000;
    if (!IsValidDate(year, month, day)) return std::nullopt;
    return DaysFromCivil(year, month, day);
}

}  // namespace korvex
