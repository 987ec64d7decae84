#include "foundation/TextSections.h"

#include "foundation/TextScan.h"
#include "foundation/TextUtil.h"

namespace korvex {

namespace {

// One line of a text: where it starts, its first byte that is not a space or tab, where its
// line end is, and where the next line starts (npos at the end of the text).
struct TLine {
    size_t start = 0;
    size_t content = 0;
    size_t end = 0;
    size_t next = std::string_view::npos;
};

TLine LineAt(std::string_view text, size_t start) {
    TLine line;
    line.start = start;
    line.end = FindLineEnd(text, start);
    line.content = start;
    while (line.content < line.end && (text[line.content] == ' ' || text[line.content] == '\t'))
        ++line.content;
    TTextCursor cursor(text, line.end);
    if (!cursor.AtEnd()) {
        SkipLineEnd(cursor);
        line.next = cursor.pos;
    }
    return line;
}

bool IsHeader(std::string_view text, const TLine& line) {
    return line.content < line.end && text[line.content] == '[';
}

std::string_view Trim(std::string_view s) {
    const auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Calls `visit(line)` for each line until it answers false.
template <typename Visit>
void ForEachLine(std::string_view text, size_t from, Visit visit) {
    for (size_t at = from; at != std::string_view::npos && at <= text.size();) {
        const TLine line = LineAt(text, at);
        if (!visit(line)) return;
        at = line.next;
    }
}

}  // namespace

int ListSections(std::string_view text, std::vector<std::string>* names) {
    int count = 0;
    ForEachLine(text, 0, [&](const TLine& line) {
        if (!IsHeader(text, line)) return true;
        ++count;
        if (names) {
            const std::string_view rest = text.substr(line.content + 1, line.end - line.content - 1);
            const size_t close = rest.find(']');
            names->emplace_back(close == std::string_view::npos ? Trim(rest) : rest.substr(0, close));
        }
        return true;
    });
    return count;
}

size_t FindSection(std::string_view text, std::string_view name) {
    if (name.empty()) return std::string_view::npos;
    size_t found = std::string_view::npos;
    ForEachLine(text, 0, [&](const TLine& line) {
        if (!IsHeader(text, line)) return true;
        const std::string_view rest = text.substr(line.content + 1, line.end - line.content - 1);
        if (rest.size() > name.size() && rest[name.size()] == ']' &&
            SamePrefixNoCase(rest.substr(0, name.size()), name, name.size())) {
            found = line.content;
            return false;
        }
        return true;
    });
    return found;
}

std::string GetSectionBody(std::string_view text, std::string_view name) {
    const size_t header = FindSection(text, name);
    if (header == std::string_view::npos) return {};
    std::string body;
    ForEachLine(text, LineAt(text, header).next, [&](const TLine& line) {
        const std::string_view trimmed = Trim(text.substr(line.start, line.end - line.start));
        if (!trimmed.empty() && trimmed.front() == '[') return false;
        if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') return true;
        body.append(trimmed).append("\r\n");
        return true;
    });
    return body;
}

void DeleteSection(std::string& text, std::string_view name) {
    const size_t header = FindSection(text, name);
    if (header == std::string_view::npos) return;
    size_t nextHeader = std::string_view::npos;
    ForEachLine(text, LineAt(text, header).next, [&](const TLine& line) {
        if (IsHeader(text, line)) nextHeader = line.content;
        return nextHeader == std::string_view::npos;
    });
    if (nextHeader == std::string_view::npos)
        text.erase(header);
    else
        text.erase(header, nextHeader - header);
}

}  // namespace korvex
