#include <gtest/gtest.h>

#include "transfer/CopyScript.h"

namespace korvex {
namespace {

struct Line {
    std::string dest, source;
    bool constant;
    std::string text;
};

std::vector<Line> Parse(const std::string& script) {
    std::vector<Line> out;
    for (const auto& l : ParseCopyScript(script))
        out.push_back({l.Dest, l.Source, l.IsConstant, l.Constant});
    return out;
}

bool operator==(const Line& a, const Line& b) {
    return a.dest == b.dest && a.source == b.source && a.constant == b.constant && a.text == b.text;
}

void PrintTo(const Line& l, std::ostream* os) {
    *os << l.dest << "=" << (l.constant ? "const:" + l.text : l.source);
}

TEST(CopyScriptTest, Lines) {
    EXPECT_EQ(Parse("A=B\r\nC\nD=\r  E = F \r\n\r\nG=H=I"),
              (std::vector<Line>{{"A", "B", false, ""}, {"C", "C", false, ""},
                                 {"E", "F", false, ""}, {"G", "H=I", false, ""}}));
}

TEST(CopyScriptTest, Constants) {
    EXPECT_EQ(Parse("A=\"x \"\"q\"\" y\" tail\r\nB=\"\"\r\nC= \"z\"\r\nD=\"open"),
              (std::vector<Line>{{"A", "", true, "x \"q\" y"}, {"B", "", true, ""},
                                 {"C", "", true, "z"}, {"D", "", true, "open"}}));
}

TEST(CopyScriptTest, BracketEndsOnlyInTheFirstColumn) {
    EXPECT_EQ(Parse("A=B\r\n  [x]\r\nC=D\r\n[END]\r\nE=F"),
              (std::vector<Line>{{"A", "B", false, ""}, {"[x]", "[x]", false, ""},
                                 {"C", "D", false, ""}}));
}

TEST(CopyScriptTest, LaterLinesFollowEarlierOnes) {
    auto lines = Parse("A=B\r\nA=\"k\"");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].constant);
}

TEST(CopyScriptTest, Proposal) {
    auto def = [](const char* n, TFieldType t) {
        TFieldDef d;
        d.Name = n;
        d.DataType = t;
        return d;
    };
    const std::vector<TFieldDef> dest = {
        def("Id", TFieldType::ftAutoInc),  def("Name", TFieldType::ftString),
        def("S", TFieldType::ftString),    def("D", TFieldType::ftDate),
        def("N", TFieldType::ftSmallint),  def("Cnt", TFieldType::ftInteger),
        def("P", TFieldType::ftFloat),     def("M", TFieldType::ftCurrency),
        def("Memo", TFieldType::ftMemo),   def("Key", TFieldType::ftAutoInc),
    };
    EXPECT_EQ(ProposeCopyScript({"NAME", "key"}, dest),
              "Id=\r\nName=Name\r\nS=\"\"\r\nD=\r\nN=0\r\nCnt=0\r\nP=0.0\r\nM=0.0\r\nMemo=\r\n"
              "Key=Key\r\n");
}

}  // namespace
}  // namespace korvex
