#include "structure/FieldTypeLetters.h"

#include <array>

namespace korvex {

namespace {

constexpr std::array<const char*, kFieldTypeCount> kFieldTypeNames = {
    "Unknown",  "String",    "Smallint",   "Integer",     "Word",      "Boolean",
    "Float",    "Currency",  "BCD",        "Date",        "Time",      "DateTime",
    "Bytes",    "VarBytes",  "AutoInc",    "Blob",        "Memo",      "Graphic",
    "FmtMemo",  "ParadoxOle", "DBaseOle",  "TypedBinary", "Cursor",    "FixedChar",
    "WideString", "Largeint", "ADT",       "Array",       "Reference", "DataSet",
    "OraBlob",  "OraClob",   "Variant",    "Interface",   "IDispatch", "Guid",
};

static_assert(kFieldTypeLetters.size() == kFieldTypeCount);

struct TOptionLetter {
    TIndexOption Option;
    char Letter;
};
// Written in this order.
constexpr std::array<TOptionLetter, 5> kOptionLetters = {{
    {TIndexOption::ixPrimary, 'P'},
    {TIndexOption::ixUnique, 'U'},
    {TIndexOption::ixDescending, 'D'},
    {TIndexOption::ixExpression, 'E'},
    {TIndexOption::ixCaseInsensitive, 'C'},
}};

size_t Ordinal(TFieldType type) { return static_cast<size_t>(type); }

}  // namespace

char FieldTypeLetter(TFieldType type) {
    return Ordinal(type) < kFieldTypeLetters.size() ? kFieldTypeLetters[Ordinal(type)] : 'U';
}

std::string FieldTypeName(TFieldType type) {
    return Ordinal(type) < kFieldTypeNames.size() ? kFieldTypeNames[Ordinal(type)] : "Unknown";
}

TFieldType FieldTypeFromLetter(std::string_view token) {
    if (token.empty()) return TFieldType::ftUnknown;
    char c = token.front();
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    size_t pos = kFieldTypeLetters.find(c);
    if (pos == std::string_view::npos) return TFieldType::ftUnknown;
    return static_cast<TFieldType>(pos);
}

std::string IndexOptionsToLetters(TIndexOptions options) {
    std::string letters;
    for (const auto& ol : kOptionLetters)
        if (options.Contains(ol.Option)) letters += ol.Letter;
    return letters;
}

TIndexOptions LettersToIndexOptions(std::string_view letters) {
    TIndexOptions options;
    for (const auto& ol : kOptionLetters)
        if (letters.find(ol.Letter) != std::string_view::npos) options.Include(ol.Option);
    return options;
}

}  // namespace korvex
