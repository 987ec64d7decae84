// Reads ";"-separated text as the usual CSV grammar does: a record ends at CR, LF or CR LF
// outside quotes; a cell that begins with a double quote runs to its closing quote across
// line ends, a doubled quote standing for one, and ends at the next separator after it. Every
// other byte, NUL included, belongs to its cell. The reader views the text it is given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// One record of the text: the line it begins on (1-based) and its cells.
struct TCsvLine {
    int LineNo = 0;
    std::vector<std::string> Cells;
};

class TCsvReader {
public:
    explicit TCsvReader(std::string_view text, char separator = ';');

    // The next record that is not an empty line; false at the end of the text. Raises
    // ETextError naming the line when a quoted cell is never closed.
    bool Next(TCsvLine& line);

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    bool AtLineEnd() const;
    void SkipLineEnd();
    std::string ReadQuotedCell();
    std::string ReadPlainCell();

    std::string_view m_text;
    char m_separator;
    size_t m_pos = 0;
    int m_lineNo = 1;
};

}  // namespace korvex
