#include "structure/StructureCompare.h"

#include "foundation/TextScan.h"
#include "foundation/TextUtil.h"

#include <algorithm>
#include <optional>

namespace korvex {

namespace {

// One side of the comparison: its lines, a position and the index lines met so far.
struct TSide {
    explicit TSide(const TStringList& lines) : Lines(lines) {}
    const TStringList& Lines;
    size_t Pos = 0;
    TStringList Indexes;

    bool HasMore() const { return Pos < Lines.size(); }
};

std::string_view AfterKey(std::string_view line) {
    size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}

// The next field line from the side's position; index lines passed on the way are added to
// `indexes`. nullopt at the end.
std::optional<std::string_view> NextFieldLine(const TStringList& lines, size_t& pos,
                                              TStringList& indexes) {
    while (pos < lines.size()) {
        std::string_view line = TrimBlanks(lines[pos++]);
        if (line.empty()) continue;
        if (line.front() == 'F' || line.front() == 'f') return line;
        if (line.front() == 'I' || line.front() == 'i') indexes.emplace_back(AfterKey(line));
    }
    return std::nullopt;
}

struct TNameRest {
    std::string Name;  // upper-cased
    std::string_view Rest;
};

TNameRest SplitNameRest(std::string_view value) {
    TNameRest out;
    if (!value.empty() && value.front() == '"') {
        size_t i = 1;
        for (; i < value.size(); ++i) {
            if (value[i] != '"') {
                out.Name += value[i];
            } else if (i + 1 < value.size() && value[i + 1] == '"') {
                out.Name += '"';
                ++i;
            } else {
                break;
            }
        }
        i = std::min(i + 1, value.size());
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == ';')) ++i;
        out.Rest = value.substr(i);
    } else {
        size_t semi = value.find(';');
        out.Name = TrimBlanks(value.substr(0, semi));
        std::string_view rest = semi == std::string_view::npos ? "" : value.substr(semi + 1);
        while (!rest.empty() && IsDefinitionBlank(rest.front())) rest.remove_prefix(1);
        out.Rest = rest;
    }
    out.Name = UpperCaseText(out.Name);
    return out;
}

std::string_view TakePart(std::string_view& rest) {
    size_t semi = rest.find(';');
    std::string_view part = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    return part;
}

bool IsSerialLetter(char c) { return c == '+' || c == 'I' || c == 'i'; }

// Flags for two field lines of the same name.
uint8_t CompareFieldRests(std::string_view newRest, std::string_view oldRest) {
    if (newRest.empty() || oldRest.empty()) return 0;
    char a = newRest.front(), b = oldRest.front();
    if (CompareNoCase({&a, 1}, {&b, 1}, 1) != 0 && IsSerialLetter(a) && IsSerialLetter(b))
        return cfSerial;
    if (!SameAsciiNoCase(TakePart(newRest), TakePart(oldRest))) return cfFieldsChanged;
    return IntOrZero(TakePart(newRest)) != IntOrZero(TakePart(oldRest)) ? cfFieldsChanged : 0;
}

// Looks further down the old side for a field named `name`. Found: the old side goes on
// after it and keeps the index lines passed on the way.
bool SkipToField(TSide& old, const std::string& name) {
    size_t pos = old.Pos;
    TStringList passed;
    while (auto line = NextFieldLine(old.Lines, pos, passed)) {
        if (SplitNameRest(AfterKey(*line)).Name != name) continue;
        old.Pos = pos;
        old.Indexes.insert(old.Indexes.end(), passed.begin(), passed.end());
        return true;
    }
    return false;
}

uint8_t CompareIndexes(TStringList a, TStringList b) {
    if (a.size() != b.size()) return cfIndexes;
    auto less = [](const std::string& x, const std::string& y) {
        return CompareTextNoCase(x, y) < 0;
    };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    for (size_t i = 0; i < a.size(); ++i)
        if (CompareTextNoCase(a[i], b[i]) != 0) return cfIndexes;
    return 0;
}

}  // namespace

uint8_t CompareDefinitionLines(const TStringList& newLines, const TStringList& oldLines) {
    TSide fresh(newLines), old(oldLines);
    uint8_t flags = 0;
    while (fresh.HasMore() || old.HasMore()) {
        auto n = NextFieldLine(fresh.Lines, fresh.Pos, fresh.Indexes);
        auto o = NextFieldLine(old.Lines, old.Pos, old.Indexes);
        if (!n && !o) break;
        if (flags & cfFieldsChanged) continue;
        if (!o) {
            flags |= cfFieldsAdded;
        } else if (!n) {
            flags |= cfFieldsRemoved;
        } else {
            TNameRest nr = SplitNameRest(AfterKey(*n)), orr = SplitNameRest(AfterKey(*o));
            if (nr.Name == orr.Name)
                flags |= CompareFieldRests(nr.Rest, orr.Rest);
            else
                flags |= SkipToField(old, nr.Name) ? cfFieldsSkipped : cfFieldsChanged;
        }
    }
    return flags | CompareIndexes(fresh.Indexes, old.Indexes);
}

}  // namespace korvex
