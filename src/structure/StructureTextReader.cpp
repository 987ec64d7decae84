#include "structure/StructureTextReader.h"

#include "engine/EngineError.h"
#include "foundation/TextScan.h"
#include "foundation/TextSections.h"
#include "foundation/TextUtil.h"
#include "structure/FieldTypeLetters.h"

namespace korvex {

namespace {

// Skips blanks with at most one "," or ";" among them.
void SkipSeparator(TTextCursor& cur) {
    SkipBlanks(cur);
    if (cur.Peek() == ',' || cur.Peek() == ';') ++cur.pos;
    SkipBlanks(cur);
}

std::string_view Rest(const TTextCursor& cur) {
    return cur.pos < cur.text.size() ? cur.text.substr(cur.pos) : std::string_view();
}

void AddFieldDef(std::vector<TFieldDef>& defs, TFieldDef def) {
    for (const auto& d : defs)
        if (CompareTextNoCase(d.Name, def.Name) == 0)
            throw EDBEngineError(kErrInvalidRequest, "Duplicate field name '" + def.Name + "'");
    def.FieldNo = static_cast<int>(defs.size()) + 1;
    defs.push_back(std::move(def));
}

// Position just past the line end that follows `pos` (CR, LF or CR LF), or the text's end.
size_t NextLineStart(std::string_view text, size_t pos) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) return text.size();
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
    return end + 1;
}

// The 1-based number of the line that holds `pos` (CR, LF and CR LF each end a line).
int LineNoAt(std::string_view text, size_t pos) {
    int lineNo = 1;
    for (size_t i = 0; i < pos && i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++lineNo;
    return lineNo;
}

// Lines from `pos` up to the next line that begins with "[" (the first line always counts).
void TakeSectionLines(std::string_view text, size_t pos, TStringList& lines) {
    bool first = true;
    while (pos < text.size()) {
        if (!first && text[pos] == '[') break;
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(pos, end - pos));
        pos = NextLineStart(text, pos);
        first = false;
    }
}

// True when the quote at `pos` has its closing quote (doubled quotes stand inside).
bool QuoteClosesAt(std::string_view text, size_t pos) {
    for (size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] != '"') continue;
        if (i + 1 < text.size() && text[i + 1] == '"') ++i;
        else return true;
    }
    return false;
}

// Why ParseFieldLine would skip the value of a field line; "" when it reads a field.
std::string FieldLineFault(std::string_view value) {
    TTextCursor cur(value);
    SkipSeparator(cur);
    if (cur.AtEnd()) return "it defines no field";
    if (cur.Peek() != '"') return "the field name is not in double quotes";
    if (!QuoteClosesAt(value, cur.pos)) return "the double quote before the field name is never closed";
    if (ReadQuoted(cur).empty()) return "the field name is empty";
    SkipSeparator(cur);
    const std::string type = TakeToken(cur, ';');
    if (FieldTypeFromLetter(type) == TFieldType::ftUnknown)
        return type.empty() ? "the type letter is missing" : "the type letter \"" + type + "\" is unknown";
    for (int token = 0; token < 2; ++token) {  // size and required flag
        SkipBlanks(cur);
        TakeToken(cur, ';');
    }
    SkipBlanks(cur);
    if (cur.Peek() == '"' && !QuoteClosesAt(value, cur.pos))
        return "the double quote before the display part is never closed";
    return {};
}

// The key and value of a definition line; the key is empty for lines the reader passes over.
std::pair<std::string_view, std::string_view> SplitDefinitionLine(std::string_view line) {
    const size_t eq = line.find('=');
    const std::string_view key = TrimBlanks(line.substr(0, eq));
    if (key.empty() || key.front() == '#' || key.front() == ';') return {};
    return {key, eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1)};
}

bool IsFieldKey(std::string_view key) { return !key.empty() && (key.front() == 'F' || key.front() == 'f'); }

}  // namespace

void CheckFieldLines(std::string_view name, std::string_view text) {
    TStringList lines;
    int lineNo = 1;
    if (!ExtractDefinitionSection(name, text, lines, &lineNo)) return;
    for (const auto& line : lines) {
        const auto [key, value] = SplitDefinitionLine(line);
        const std::string fault = IsFieldKey(key) ? FieldLineFault(value) : std::string();
        if (!fault.empty())
            throw ETextError("Line " + std::to_string(lineNo) + " of the definition, " + line +
                             ", is refused: " + fault);
        ++lineNo;
    }
}

int ListDefinitionSections(std::string_view text, TStringList* names) {
    return ListSections(text, names);
}

bool ExtractDefinitionSection(std::string_view name, std::string_view text, TStringList& lines,
                              int* firstLineNo) {
    lines.clear();
    size_t start = SkipBlanks(text, 0);
    if (start >= text.size()) return false;
    if (name.empty() && text[start] != '[') {
        lines = SplitDefinitionLines(text.substr(start));
        if (firstLineNo) *firstLineNo = LineNoAt(text, start);
        return !lines.empty();
    }
    const std::string header = "[" + UpperCaseText(name) + "]";
    size_t at = text.find(header, start);
    if (at == std::string_view::npos) return false;
    const size_t first = NextLineStart(text, at);
    TakeSectionLines(text, first, lines);
    if (firstLineNo) *firstLineNo = LineNoAt(text, first);
    return !lines.empty();
}

bool ExtractIndexLines(std::string_view name, std::string_view text, TStringList* lines) {
    TStringList section;
    if (!ExtractDefinitionSection(name, text, section)) return false;
    bool found = false;
    for (const auto& line : section) {
        if (line.size() < 2 || (line[0] != 'i' && line[0] != 'I') ||
            (line[1] != 'x' && line[1] != 'X'))
            continue;
        found = true;
        if (lines) lines->push_back(line);
    }
    return found;
}

std::string ParseFieldLine(std::vector<TFieldDef>& defs, std::string_view value) {
    TTextCursor cur(value);
    SkipSeparator(cur);
    std::string name = ReadQuoted(cur);
    SkipSeparator(cur);
    const std::string typeToken = TakeToken(cur, ';');
    SkipBlanks(cur);
    const std::string sizeToken = TakeToken(cur, ';');
    SkipBlanks(cur);
    const std::string requiredToken = TakeToken(cur, ';');
    SkipBlanks(cur);
    std::string display;
    if (cur.Peek() == '"') display = name + "=" + ReadQuoted(cur);

    const std::string_view size = sizeToken;
    size_t plus = size.find('+');
    TFieldDef def;
    def.Name = name;
    def.DataType = FieldTypeFromLetter(typeToken);
    def.Size = IntOrZero(size.substr(0, plus));
    int precision = plus == std::string_view::npos ? 0 : IntOrZero(size.substr(plus + 1));
    if (precision > 0) def.Precision = precision;
    def.Required = requiredToken.find('R') != std::string::npos;
    if (def.DataType != TFieldType::ftUnknown && !def.Name.empty())
        AddFieldDef(defs, std::move(def));
    return display;
}

TIndexDef ParseIndexLine(std::string_view value) {
    TTextCursor cur(value);
    TIndexDef def;
    SkipSeparator(cur);
    def.Name = ReadQuoted(cur);
    SkipSeparator(cur);
    std::string fields = ReadQuoted(cur);
    SkipSeparator(cur);
    def.Options = LettersToIndexOptions(Rest(cur));
    if (def.Options.Contains(TIndexOption::ixExpression))
        def.Expression = std::move(fields);
    else
        def.Fields = std::move(fields);
    return def;
}

bool ParseStructureDefinition(std::string_view name, std::string_view text, TStructureDefs& defs,
                              TStringList* display, bool withIndexes) {
    defs.FieldDefs.clear();
    if (withIndexes) defs.IndexDefs.clear();
    TStringList lines;
    if (!ExtractDefinitionSection(name, text, lines)) return false;
    for (const auto& line : lines) {
        const auto [key, value] = SplitDefinitionLine(line);
        if (key.empty() || value.empty()) continue;
        const char kind = UpperCaseText(key.substr(0, 1)).front();
        if (kind == 'F') {
            std::string entry = ParseFieldLine(defs.FieldDefs, value);
            if (display && !entry.empty()) display->push_back(std::move(entry));
        } else if (kind == 'I' && withIndexes) {
            defs.IndexDefs.push_back(ParseIndexLine(value));
        }
    }
    return !defs.FieldDefs.empty();
}

}  // namespace korvex
