#include "transfer/ChangeScriptRunner.h"

#include "engine/DataSet.h"
#include "engine/DataSetGuards.h"
#include "engine/Field.h"
#include "foundation/Stream.h"
#include "foundation/TextScan.h"
#include "foundation/TextUtil.h"
#include "transfer/ChangeApply.h"
#include "transfer/ChangeScriptText.h"

namespace korvex {

namespace {

// Lines of a stream: CR, LF and CR LF end a line, whatever the size of the pieces read.
class TScriptLines {
public:
    explicit TScriptLines(TStream& stream) : m_stream(stream) {}

    bool Next(std::string& line) {
        line.clear();
        for (;;) {
            if (m_pos == m_piece.size() && !Fill()) return !line.empty();
            const char c = m_piece[m_pos++];
            if (m_skipLf) {
                m_skipLf = false;
                if (c == '\n') continue;
            }
            if (c == '\r' || c == '\n') {
                m_skipLf = c == '\r';
                return true;
            }
            line += c;
        }
    }

private:
    bool Fill() {
        m_piece.resize(8192);
        m_piece.resize(m_stream.Read(m_piece.data(), m_piece.size()));
        m_pos = 0;
        return !m_piece.empty();
    }

    TStream& m_stream;
    std::string m_piece;
    size_t m_pos = 0;
    bool m_skipLf = false;
};

std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

TField& KeyField(TDataSet& dataSet, const std::string& name) {
    if (name.empty()) return dataSet.Fields(0);
    return dataSet.FieldByName(name);
}

// The line with its key renamed through the key map.
void RenameKey(const std::vector<std::string>& keyMap, std::string& line) {
    const auto parsed = ParseCsnvLine(line);
    if (!parsed) return;
    if (const auto key = MapKey(keyMap, parsed->Key))
        line = line.substr(0, 1) + QuoteText(*key) + line.substr(parsed->KeyEnd);
}

}  // namespace

std::optional<std::string> MapKey(const std::vector<std::string>& keyMap, const std::string& key) {
    const std::string quoted = QuoteText(key);
    for (const std::string& entry : keyMap) {
        const size_t eq = entry.find('=');
        if (eq == std::string::npos || CompareTextNoCase(entry.substr(0, eq), quoted) != 0) continue;
        TTextCursor value(entry, eq + 1);
        if (value.Peek() == '"') return ReadQuoted(value);
        return entry.substr(eq + 1);
    }
    return std::nullopt;
}

int RunChangeScript(TDataSet& dataSet, TStream& script, std::vector<std::string>& keyMap,
                    const TChangeScriptOptions& options) {
    if (!dataSet.Active()) return 0;
    TDisableControlsGuard controls(dataSet);
    TField& keyField = KeyField(dataSet, options.KeyFieldName);
    TScriptLines lines(script);
    int applied = 0;
    int64_t seen = 0;
    std::string raw;
    while (lines.Next(raw)) {
        std::string line = Trimmed(raw);
        if (line.empty() || line[0] == '#') continue;
        const char kind = line[0];
        if (kind == '!' || kind == '*' || kind == '+') {
            bool more = true;
            while (!CsnvRecordComplete(line) && (more = lines.Next(raw))) line += "\r\n" + raw;
            if (!more) break;  // the script ended inside a record: it is dropped
        }
        if ((kind == '+' && !options.AllowAdditions) || (kind == '-' && !options.AllowDeletions))
            continue;
        RenameKey(keyMap, line);
        if (options.Confirm && !options.Confirm(dataSet, line)) continue;
        if (options.Ask) {
            const TLineAnswer answer = options.Ask(line);
            if (answer == TLineAnswer::Stop) break;
            if (answer == TLineAnswer::Skip) continue;
        }
        const TApplyResult result = ApplyChangeLine(dataSet, line, keyField);
        if (result.Applied) ++applied;
        if (!result.KeyMapping.empty()) keyMap.push_back(result.KeyMapping);
        StepProgress(dataSet, ++seen);
    }
    return applied;
}

}  // namespace korvex
