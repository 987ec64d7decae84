#include "foundation/StreamLineReader.h"

#include <vector>

#include "foundation/Stream.h"

namespace korvex {

TStreamLineReader::TStreamLineReader(TStream* stream) : m_stream(stream), m_eof(stream == nullptr) {}

bool TStreamLineReader::NextLine(std::string& line) {
    line.clear();
    std::vector<char> piece;
    while (!m_eof) {
        if (m_lines.size() >= 2) {
            line = std::move(m_lines.front());
            m_lines.pop_front();
            return true;
        }
        if (m_exhausted) {
            m_eof = true;
            if (m_lines.empty()) return false;
            line = std::move(m_lines.front());
            m_lines.pop_front();
            return true;
        }
        piece.resize(kPieceSize);
        const size_t got = m_stream->Read(piece.data(), piece.size());
        if (got == 0)
            m_exhausted = true;
        else
            Split(piece.data(), got);
    }
    return false;
}

void TStreamLineReader::Split(const char* bytes, size_t count) {
    size_t i = 0;
    if (m_pendingCR && bytes[0] == '\n') i = 1;  // the LF of a CR LF split between pieces
    m_pendingCR = false;
    while (i < count) {
        if (!m_incomplete) {
            m_lines.emplace_back();
            m_incomplete = true;
        }
        size_t end = i;
        while (end < count && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        m_lines.back().append(bytes + i, end - i);
        if (end == count) return;  // the line goes on in the next piece
        m_incomplete = false;
        if (bytes[end] == '\r') {
            if (end + 1 == count)
                m_pendingCR = true;
            else if (bytes[end + 1] == '\n')
                ++end;
        }
        i = end + 1;
    }
}

}  // namespace korvex
