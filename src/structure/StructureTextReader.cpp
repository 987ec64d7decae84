#include "structure/StructureTextReader.h"


#include "engine/EngineError.h"
#include "structure/FieldTypeLetters.h"

namespace korvex {

namespace {

// Reads the value of a field or index line left to right.
class TValueCursor {
public:
    explicit TValueCursor(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Current() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    std::string_view Rest() const { return AtEnd() ? std::string_view() : m_text.substr(m_pos); }

    void SkipBlanks() {
        while (!AtEnd() && IsDefinitionBlank(m_text[m_pos])) ++m_pos;
    }
    // Blanks with at most one "," or ";" among them.
    void SkipSeparator() {
        SkipBlanks();
        if (Current() == ',' || Current() == ';') ++m_pos;
        SkipBlanks();
    }
    // The text up to the next ";" (or the end); the cursor moves past the ";".
    std::string_view Part() {
        std::string_view rest = Rest();
        size_t semi = rest.find(';');
        if (semi == std::string_view::npos) {
            m_pos = m_text.size();
            return rest;
        }
        m_pos += semi + 1;
        return rest.substr(0, semi);
    }
    // The character under the cursor is the quote; a doubled quote stands for one. Without a
    // closing quote the text runs to the end less its last character.
    std::string Quoted() {
        if (AtEnd()) return {};
        const char quote = m_text[m_pos++];
        std::string out;
        while (!AtEnd()) {
            char c = m_text[m_pos++];
            if (c != quote) {
                out += c;
            } else if (Current() == quote) {
                out += quote;
                ++m_pos;
            } else {
                return out;
            }
        }
        if (!out.empty()) out.pop_back();
        return out;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

bool SameNameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && UpperCaseName(a) == UpperCaseName(b);
}

void AddFieldDef(std::vector<TFieldDef>& defs, TFieldDef def) {
    for (const auto& d : defs)
        if (SameNameNoCase(d.Name, def.Name))
            throw EDBEngineError(kErrInvalidRequest, "Duplicate field name '" + def.Name + "'");
    def.FieldNo = static_cast<int>(defs.size()) + 1;
    defs.push_back(std::move(def));
}

size_t SkipLeadingBlanks(std::string_view text, size_t pos) {
    while (pos < text.size() && IsDefinitionBlank(text[pos])) ++pos;
    return pos;
}

// Position just past the line end that follows `pos` (CR, LF or CR LF), or the text's end.
size_t NextLineStart(std::string_view text, size_t pos) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) return text.size();
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
    return end + 1;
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

}  // namespace

int ListDefinitionSections(std::string_view text, TStringList* names) {
    int count = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        pos = SkipLeadingBlanks(text, pos);
        if (pos >= text.size()) break;
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        if (text[pos] == '[') {
            ++count;
            std::string_view rest = text.substr(pos + 1, end - pos - 1);
            size_t close = rest.find(']');
            if (names) {
                names->emplace_back(close == std::string_view::npos ? TrimBlanks(rest)
                                                                    : rest.substr(0, close));
            }
        }
        pos = end;
    }
    return count;
}

bool ExtractDefinitionSection(std::string_view name, std::string_view text, TStringList& lines) {
    lines.clear();
    size_t start = SkipLeadingBlanks(text, 0);
    if (start >= text.size()) return false;
    text = text.substr(start);
    if (name.empty() && text.front() != '[') {
        lines = SplitDefinitionLines(text);
        return !lines.empty();
    }
    const std::string header = "[" + UpperCaseName(name) + "]";
    size_t at = text.find(header);
    if (at == std::string_view::npos) return false;
    TakeSectionLines(text, NextLineStart(text, at), lines);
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
    TValueCursor cur(value);
    cur.SkipSeparator();
    std::string name = cur.Quoted();
    cur.SkipSeparator();
    std::string_view typeToken = cur.Part();
    cur.SkipBlanks();
    std::string_view sizeToken = cur.Part();
    cur.SkipBlanks();
    std::string_view requiredToken = cur.Part();
    cur.SkipBlanks();
    std::string display;
    if (cur.Current() == '"') display = name + "=" + cur.Quoted();

    size_t plus = sizeToken.find('+');
    TFieldDef def;
    def.Name = name;
    def.DataType = FieldTypeFromLetter(typeToken);
    def.Size = IntOrZero(sizeToken.substr(0, plus));
    int precision = plus == std::string_view::npos ? 0 : IntOrZero(sizeToken.substr(plus + 1));
    if (precision > 0) def.Precision = precision;
    def.Required = requiredToken.find('R') != std::string_view::npos;
    if (def.DataType != TFieldType::ftUnknown && !def.Name.empty())
        AddFieldDef(defs, std::move(def));
    return display;
}

TIndexDef ParseIndexLine(std::string_view value) {
    TValueCursor cur(value);
    TIndexDef def;
    cur.SkipSeparator();
    def.Name = cur.Quoted();
    cur.SkipSeparator();
    std::string fields = cur.Quoted();
    cur.SkipSeparator();
    def.Options = LettersToIndexOptions(cur.Rest());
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
        std::string_view sv = line;
        size_t eq = sv.find('=');
        std::string_view key = TrimBlanks(sv.substr(0, eq));
        std::string_view value = eq == std::string_view::npos ? std::string_view() : sv.substr(eq + 1);
        if (key.empty() || value.empty() || key.front() == '#' || key.front() == ';') continue;
        const char kind = UpperCaseName(key.substr(0, 1)).front();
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
