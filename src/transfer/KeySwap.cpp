#include "transfer/KeySwap.h"

#include <algorithm>
#include <optional>

#include "foundation/TextScan.h"
#include "foundation/TextUtil.h"
#include "transfer/ChangeScriptText.h"

namespace korvex {

namespace {

// One NAME=value item of a record line: where its value stands in the line.
struct TItem {
    std::string Name;
    std::string Value;
    size_t Begin = 0;  // the value's first byte (the opening quote when quoted)
    size_t End = 0;
    bool Quoted = false;
};

std::string TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::vector<TItem> Items(const std::string& line, size_t from) {
    std::vector<TItem> items;
    TTextCursor c(line, from);
    while (c.Peek() == ':' || c.Peek() == '(' || IsBlank(c.Peek())) ++c.pos;
    while (!c.AtEnd() && c.Peek() != ')') {
        TItem item;
        item.Name = TrimBlanks(TakeToken(c, '='));
        SkipBlanks(c);
        item.Begin = c.pos;
        item.Quoted = c.Peek() == '"';
        if (item.Quoted) {
            item.Value = ReadQuoted(c);
        } else {
            const size_t end = std::min(line.find(',', c.pos), line.find(')', c.pos));
            c.pos = end == std::string::npos ? line.size() : end;
            item.Value = TrimBlanks(std::string_view(line).substr(item.Begin, c.pos - item.Begin));
        }
        item.End = item.Quoted ? c.pos : item.Begin + item.Value.size();
        items.push_back(std::move(item));
        while (c.Peek() == ',' || IsBlank(c.Peek())) ++c.pos;
    }
    return items;
}

// The new value for `value` in the swap lines: by the bare text, else by the quoted text.
std::optional<std::string> LookUp(const std::vector<std::string>& lines, const std::string& value) {
    for (const std::string& candidate : {value, QuoteText(value)}) {
        for (const std::string& l : lines) {
            const size_t eq = l.find('=');
            if (eq == std::string::npos || CompareTextNoCase(l.substr(0, eq), candidate) != 0) continue;
            TTextCursor rest(l, eq + 1);
            if (candidate != value && rest.Peek() == '"') return ReadQuoted(rest);
            return l.substr(eq + 1);
        }
    }
    return std::nullopt;
}

void SwapField(std::string& line, size_t from, const TFieldSwapList& swap) {
    for (const TItem& item : Items(line, from)) {
        if (CompareTextNoCase(item.Name, swap.Field) != 0) continue;
        if (item.Value.empty() || item.Value == "&" || item.Value == "%") return;
        const auto found = LookUp(swap.Lines, item.Value);
        if (!found) return;
        std::string value = *found;
        if (item.Quoted) {
            value = TrimBlanks(value);
            if (value.empty() || value.front() != '"') value = QuoteText(value);
        }
        line.replace(item.Begin, item.End - item.Begin, value);
        return;
    }
}

}  // namespace

std::string SwapOtherFields(const std::string& line, const std::vector<TFieldSwapList>& swaps) {
    if (line.empty() || std::string_view("!*+").find(line[0]) == std::string_view::npos) return line;
    const auto parsed = ParseCsnvLine(line);
    if (!parsed) return line;
    std::string out = line;
    for (const TFieldSwapList& swap : swaps) SwapField(out, parsed->KeyEnd, swap);
    return out;
}

void MergeKeySwaps(std::vector<std::string>& keyMap, const std::vector<std::string>& edited) {
    for (const std::string& line : edited)
        if (!line.empty() && std::find(keyMap.begin(), keyMap.end(), line) == keyMap.end())
            keyMap.push_back(line);
}

std::function<bool(TDataSet&, std::string&)> MakeKeySwapConfirm(TKeySwapSettings settings,
                                                                std::vector<std::string>& keyMap) {
    return [settings = std::move(settings), &keyMap](TDataSet&, std::string& line) {
        if (!line.empty() && line[0] == '@') return true;  // applied as it stands
        line = SwapOtherFields(line, settings.OtherFields);
        if (settings.TakeEditedKeySwaps)
            if (const auto edited = settings.TakeEditedKeySwaps()) MergeKeySwaps(keyMap, *edited);
        if (settings.CheckAbort) settings.CheckAbort();
        return settings.ConfirmLine ? settings.ConfirmLine(line) : true;
    };
}

int RunKeySwap(TDataSet& table, TStream& script, std::vector<std::string>& keyMap,
               const std::string& keyField, const TKeySwapSettings& settings) {
    TChangeScriptOptions options;
    options.KeyFieldName = keyField;
    options.Confirm = MakeKeySwapConfirm(settings, keyMap);
    return RunChangeScript(table, script, keyMap, options);
}

}  // namespace korvex
