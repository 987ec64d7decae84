#include "transfer/CsvReader.h"

#include "foundation/TextScan.h"

namespace korvex {

TCsvReader::TCsvReader(std::string_view text, char separator) : m_text(text), m_separator(separator) {}

bool TCsvReader::AtLineEnd() const {
    return !AtEnd() && (m_text[m_pos] == '\r' || m_text[m_pos] == '\n');
}

// Moves over one CR, LF or CR LF.
void TCsvReader::SkipLineEnd() {
    if (m_text[m_pos] == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n') ++m_pos;
    ++m_pos;
    ++m_lineNo;
}

bool TCsvReader::Next(TCsvLine& line) {
    while (AtLineEnd()) SkipLineEnd();  // empty lines
    if (AtEnd()) return false;
    line.LineNo = m_lineNo;
    line.Cells.clear();
    for (;;) {
        line.Cells.push_back(!AtEnd() && m_text[m_pos] == '"' ? ReadQuotedCell() : ReadPlainCell());
        if (AtEnd()) return true;
        if (AtLineEnd()) {
            SkipLineEnd();
            return true;
        }
        ++m_pos;  // the separator
    }
}

// Whatever follows the closing quote up to the separator or the line end is not part of the
// value.
std::string TCsvReader::ReadQuotedCell() {
    const int startLine = m_lineNo;
    std::string cell;
    ++m_pos;
    for (;;) {
        if (AtEnd())
            throw ETextError("The quoted value that begins on line " + std::to_string(startLine) +
                             " is never closed");
        const char c = m_text[m_pos];
        if (c == '"') {
            if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '"') {
                cell += '"';
                m_pos += 2;
                continue;
            }
            ++m_pos;
            break;
        }
        if (c == '\n' || (c == '\r' && (m_pos + 1 >= m_text.size() || m_text[m_pos + 1] != '\n')))
            ++m_lineNo;
        cell += c;
        ++m_pos;
    }
    while (!AtEnd() && !AtLineEnd() && m_text[m_pos] != m_separator) ++m_pos;
    return cell;
}

std::string TCsvReader::ReadPlainCell() {
    const size_t start = m_pos;
    while (!AtEnd() && !AtLineEnd() && m_text[m_pos] != m_separator) ++m_pos;
    return std::string(m_text.substr(start, m_pos - start));
}

}  // namespace korvex
