#include <string>

#include <gtest/gtest.h>

#include "preload/PlfBase64.h"

namespace korvex {
namespace {

TEST(PlfBase64, EncodesAndDecodes) {
    const struct { std::string bytes; const char* text; } cases[] = {
        {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"},
        {std::string("\0\xff\r\n;", 5), "AP8NCjs="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlfEncodeBase64(c.bytes), c.text);
        EXPECT_EQ(PlfDecodeBase64(c.text), c.bytes) << c.text;
    }
    EXPECT_EQ(PlfDecodeBase64("Y Q\r\n=="), "a");
    EXPECT_EQ(PlfDecodeBase64("=YQ"), "");
}

}  // namespace
}  // namespace korvex
