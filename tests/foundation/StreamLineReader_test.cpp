#include "foundation/StreamLineReader.h"

#include <gtest/gtest.h>

#include "foundation/MemoryStream.h"

namespace korvex {
namespace {

struct TRead {
    std::vector<std::string> lines;
    std::vector<bool> eofs;
};

// Every line with the Eof flag after it, read as the do-while loop of the callers reads.
TRead ReadLines(const std::string& bytes) {
    TMemoryStream stream(bytes);
    TStreamLineReader reader(&stream);
    TRead read;
    std::string line;
    do {
        reader.NextLine(line);
        read.lines.push_back(line);
        read.eofs.push_back(reader.Eof());
    } while (!reader.Eof() && read.lines.size() < 100000);
    return read;
}

using Lines = std::vector<std::string>;

TEST(StreamLineReader, LineEnds) {
    struct Case { std::string bytes; Lines lines; };
    const Case cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\r\n", {"a"}},
        {"a", {"a"}},
        {"", {""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\r\n\r\n", {"a", ""}},
        {std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const TRead read = ReadLines(c.bytes);
        EXPECT_EQ(read.lines, c.lines);
        std::vector<bool> eofs(c.lines.size(), false);
        eofs.back() = true;
        EXPECT_EQ(read.eofs, eofs);
    }
}

TEST(StreamLineReader, LineEndsSplitByThePieceBoundary) {
    const size_t piece = TStreamLineReader::kPieceSize;
    const std::string first(piece - 1, 'x');
    struct Case { std::string bytes; Lines lines; };
    const Case cases[] = {
        {first + "\r\nb", {first, "b"}},                  // CR last of a piece, LF first of the next
        {first + "y\r\nb", {first + "y", "b"}},           // CR LF both in the next piece
        {first + "\n\nb", {first, "", "b"}},
        {first + "\r\rb", {first, "", "b"}},
        {first + "\r", {first}},
        {std::string(piece * 2 + 5, 'z') + "\nq", {std::string(piece * 2 + 5, 'z'), "q"}},
        {first + "\r\n" + std::string(piece - 2, 'w') + "\r\nend",
         {first, std::string(piece - 2, 'w'), "end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(ReadLines(c.bytes).lines, c.lines);
    }
}

TEST(StreamLineReader, WhileLoopAndAbsentStream) {
    TMemoryStream stream("one\ntwo\n");
    TStreamLineReader reader(&stream);
    Lines lines;
    std::string line;
    while (reader.NextLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, (Lines{"one", "two"}));
    EXPECT_FALSE(reader.NextLine(line));
    EXPECT_EQ(line, "");

    TMemoryStream empty;
    TStreamLineReader none(&empty);
    EXPECT_FALSE(none.NextLine(line));
    EXPECT_TRUE(none.Eof());

    TStreamLineReader absent(nullptr);
    EXPECT_TRUE(absent.Eof());
    EXPECT_FALSE(absent.NextLine(line));
}

}  // namespace
}  // namespace korvex
