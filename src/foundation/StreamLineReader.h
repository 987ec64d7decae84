// Reads the lines of a stream one by one, in pieces of 8192 bytes. A line ends at CR, LF or
// CR LF (also when CR and LF fall into different pieces); a NUL byte is part of the line.
// The stream is not owned; its errors pass through, after which the reader's state is undefined.
//
// Eof becomes true on the call that returns the last line, so either loop sees every line once:
//     do { reader.NextLine(line); ... } while (!reader.Eof());   // an empty stream: one empty line
//     while (reader.NextLine(line)) { ... }                       // an empty stream: no line
#pragma once

#include <deque>
#include <string>

namespace korvex {

class TStream;

class TStreamLineReader {
public:
    explicit TStreamLineReader(TStream* stream);  // an absent stream is at Eof at once

    // The next line without its line end; false (and an empty text) when no line was left.
    bool NextLine(std::string& line);
    bool Eof() const { return m_eof; }

    static constexpr size_t kPieceSize = 8192;

private:
    void Split(const char* bytes, size_t count);

    TStream* m_stream;
    std::deque<std::string> m_lines;  // only the last one can be incomplete
    bool m_incomplete = false;        // the last queued line has not seen its line end yet
    bool m_pendingCR = false;         // the last piece ended with a CR: a first LF belongs to it
    bool m_exhausted = false;
    bool m_eof = false;
};

}  // namespace korvex
