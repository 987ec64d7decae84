#include "transfer/CopyScript.h"

#include <algorithm>

#include "foundation/TextScan.h"
#include "foundation/TextUtil.h"
#include "structure/DefinitionLines.h"

namespace korvex {

namespace {

// Trims spaces and control characters at both ends.
std::string_view TrimControl(std::string_view s) {
    auto isTrim = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && isTrim(s.front())) s.remove_prefix(1);
    while (!s.empty() && isTrim(s.back())) s.remove_suffix(1);
    return s;
}

const char* EmptyValueFor(TFieldType type) {
    switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftWideString:
            return "\"\"";
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftLargeint:
            return "0";
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
            return "0.0";
        default:
            return "";
    }
}

}  // namespace

std::vector<TCopyScriptLine> ParseCopyScript(std::string_view script) {
    std::vector<TCopyScriptLine> lines;
    for (const auto& raw : SplitDefinitionLines(script)) {
        if (!raw.empty() && raw.front() == '[') break;
        std::string_view line = TrimControl(raw);
        if (line.empty()) continue;
        size_t eq = line.find('=');
        TCopyScriptLine entry;
        entry.Dest = TrimControl(line.substr(0, eq));
        std::string_view right = eq == std::string_view::npos ? line : TrimControl(line.substr(eq + 1));
        if (right.empty() || entry.Dest.empty()) continue;
        if (right.front() == '"') {
            entry.IsConstant = true;
            TTextCursor cursor(right);
            entry.Constant = ReadQuoted(cursor);
        } else {
            entry.Source = right;
        }
        lines.push_back(std::move(entry));
    }
    return lines;
}

std::string ProposeCopyScript(const std::vector<std::string>& sourceFieldNames,
                              const std::vector<TFieldDef>& destFieldDefs) {
    std::string script;
    for (const auto& def : destFieldDefs) {
        const bool inSource =
            std::any_of(sourceFieldNames.begin(), sourceFieldNames.end(),
                        [&](const std::string& n) { return CompareTextNoCase(n, def.Name) == 0; });
        script += def.Name + "=" + (inSource ? def.Name : std::string(EmptyValueFor(def.DataType))) +
                  "\r\n";
    }
    return script;
}

}  // namespace korvex
