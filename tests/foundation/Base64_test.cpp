#include "foundation/Base64.h"

#include <gtest/gtest.h>

#include "foundation/Errors.h"
#include "foundation/MemoryStream.h"

namespace korvex {
namespace {

TEST(Base64, EncodesWithAndWithoutPadding) {
    struct Case { std::string bytes; const char* text; };
    const Case cases[] = {
        {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="},
        {std::string("\0\xff\xfe", 3), "AP/+"}, {"\xfb\xff", "+/8="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EncodeString(c.bytes), c.text);
        EXPECT_EQ(DecodeString(c.text), c.bytes);
    }
    EXPECT_EQ(EncodeBase64("abcdef", false), "YWJjZGVm");
    EXPECT_EQ(EncodeBase64("", false), "");
    try {
        EncodeBase64("abcd", false);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Base64 rounding error!");
    }
}

TEST(Base64, DecodingIsLenient) {
    struct Case { std::string text; std::string bytes; };
    const Case cases[] = {
        {"Y Q", "a"},                   // blanks skipped
        {"YW\r\nJj", "abc"},            // line breaks skipped
        {"=YWJj", ""},                  // stops at the first "="
        {"YQ==YWJj", "a"},
        {std::string("YW\0Jj", 5), "a"},  // stops at NUL
        {"Y", ""},                      // leftover bits dropped
        {"Y*W!J#j", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(DecodeString(c.text), c.bytes);
    }
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(DecodeString(EncodeString(all)), all);
}

TEST(Base64, StreamsAndLines) {
    TMemoryStream target("[]");
    target.SetPosition(1);
    DecodeToStream("YWJj", target);
    EXPECT_EQ(target.Data(), "[abc");
    DecodeToStream("", target);
    EXPECT_EQ(target.Data(), "[abc");

    struct Case { size_t bytes; std::vector<size_t> lengths; };
    const Case cases[] = {{120, {80, 80}}, {61, {80, 4}}, {60, {80}}, {0, {}}, {1, {4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string data;
        for (size_t i = 0; i < c.bytes; ++i) data += static_cast<char>(i * 7);
        TMemoryStream source("skip" + data);
        source.SetPosition(4);
        std::vector<std::string> lines;
        EncodeStreamToLines(source, lines);
        std::vector<size_t> lengths;
        std::string joined;
        for (const auto& line : lines) {
            lengths.push_back(line.size());
            joined += line;
        }
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(joined, EncodeString(data));
    }
    TMemoryStream source(std::string(61, 'x'));
    std::vector<std::string> lines;
    EncodeStreamToLines(source, lines);
    EXPECT_EQ(lines.back(), "eA==");
}

// A stream that answers at most 7 bytes a read, as a pipe or a socket may.
class TTrickleStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    size_t Read(void* buffer, size_t count) override {
        return TMemoryStream::Read(buffer, std::min<size_t>(count, 7));
    }
};

TEST(Base64, LinesFromAStreamOfShortReadsPadOnlyAtTheEnd) {
    const std::string data(130, 'k');
    TTrickleStream source(data);
    std::vector<std::string> lines;
    EncodeStreamToLines(source, lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 80u);
    EXPECT_EQ(lines[1].size(), 80u);
    EXPECT_EQ(lines[0] + lines[1] + lines[2], EncodeString(data));
}

}  // namespace
}  // namespace korvex
