#include "structure/StructureTextWriter.h"

#include <cstdio>

#include "structure/FieldTypeLetters.h"

namespace korvex {

namespace {

bool HasPrecisionSuffix(TFieldType type) {
    return type == TFieldType::ftFloat || type == TFieldType::ftCurrency;
}

std::string JoinNumbers(const std::vector<int>& numbers) {
    std::string out;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) out += ';';
        out += std::to_string(numbers[i]);
    }
    return out;
}

std::string TwoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2d", n);
    return buf;
}

}  // namespace

std::string FieldLineKey(int position) { return "Field" + TwoDigits(position); }

std::string WriteFieldLine(const TFieldDef& def, const TFieldDisplay* display) {
    std::string size = std::to_string(def.Size);
    if (HasPrecisionSuffix(def.DataType)) size += "+" + std::to_string(def.Precision);
    std::string displayText;
    if (display) {
        displayText = std::to_string(display->DisplayWidth) + ";" +
                      (display->Visible ? "1" : "0") + ";" + display->DisplayLabel;
    }
    return QuoteDoubled(def.Name) + ";" + FieldTypeLetter(def.DataType) + ";" + size + ";" +
           (def.Required ? "R" : "") + ";" + QuoteDoubled(displayText);
}

void WriteFieldDefLines(const std::vector<TFieldDef>& fieldDefs, TStringList& lines) {
    for (size_t i = 0; i < fieldDefs.size(); ++i)
        lines.push_back(FieldLineKey(static_cast<int>(i)) + "=" + WriteFieldLine(fieldDefs[i]));
}

void WriteIndexLines(const std::vector<TIndexDef>& indexDefs, TStringList& lines) {
    for (size_t i = 0; i < indexDefs.size(); ++i) {
        const TIndexDef& def = indexDefs[i];
        // An expression tag has no field list; its expression stands in that place.
        const std::string& fields =
            def.Options.Contains(TIndexOption::ixExpression) && def.Fields.empty()
                ? def.Expression
                : def.Fields;
        lines.push_back("Ix" + std::to_string(i) + "=" + QuoteDoubled(def.Name) + ";" +
                        QuoteDoubled(fields) + ";" + IndexOptionsToLetters(def.Options));
    }
}

std::string WriteIntegrityLine(int number, const TRintDesc& link) {
    return "R" + TwoDigits(number) + "=" + QuoteDoubled(link.Name) + ";" +
           (link.IsMaster ? "M" : "D") + ";" + QuoteDoubled(link.OtherTable) +
           ";M=" + (link.UpdateCascade ? "C" : "R") + ";D=" + (link.DeleteCascade ? "C" : "R") +
           ";" + JoinNumbers(link.ThisFields) + ";" + JoinNumbers(link.OtherFields);
}

std::string JoinDefinitionLines(const TStringList& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\r\n";
    return out;
}

}  // namespace korvex
