#include <gtest/gtest.h>

#include "engine/EngineError.h"
#include "structure/FieldTypeLetters.h"
#include "structure/StructureTextReader.h"
#include "structure/StructureTextWriter.h"

namespace korvex {
namespace {

TFieldDef Def(std::string name, TFieldType type, int size = 0, int precision = 0,
              bool required = false) {
    TFieldDef d;
    d.Name = std::move(name);
    d.DataType = type;
    d.Size = size;
    d.Precision = precision;
    d.Required = required;
    return d;
}

TStructureDefs ReadBack(const std::string& text, const std::string& section = "T.DB",
                        TStringList* display = nullptr) {
    TStructureDefs defs;
    ParseStructureDefinition(section, text, defs, display, true);
    return defs;
}

std::string Section(const TStructureDefs& defs) {
    TStringList lines{"[T.DB]"};
    WriteFieldDefLines(defs.FieldDefs, lines);
    WriteIndexLines(defs.IndexDefs, lines);
    return JoinDefinitionLines(lines);
}

TEST(FieldLineTest, WritesTheFiveParts) {
    struct Case {
        TFieldDef def;
        std::string line;
    };
    const Case cases[] = {
        {Def("Name", TFieldType::ftString, 30, 0, true), R"("Name";A;30;R;"")"},
        {Def("Price", TFieldType::ftFloat, 0, 15), R"("Price";F;0+15;;"")"},
        {Def("Total", TFieldType::ftCurrency), R"("Total";C;0+0;;"")"},
        {Def("Amount", TFieldType::ftBCD, 2, 32), R"("Amount";$;2;;"")"},
        {Def(R"(Say "hi")", TFieldType::ftMemo, 10), R"("Say ""hi""";M;10;;"")"},
        {Def("Id", TFieldType::ftAutoInc), R"("Id";+;0;;"")"},
    };
    for (const auto& c : cases) EXPECT_EQ(WriteFieldLine(c.def), c.line) << c.def.Name;
}

TEST(FieldLineTest, OpenFieldWritesWidthVisibleAndLabel) {
    TFieldDisplay shown{12, true, R"(Full "name")"};
    EXPECT_EQ(WriteFieldLine(Def("N", TFieldType::ftString, 20), &shown),
              R"("N";A;20;;"12;1;Full ""name""")");
    TFieldDisplay hidden{5, false, "X"};
    EXPECT_EQ(WriteFieldLine(Def("N", TFieldType::ftString, 20), &hidden), R"("N";A;20;;"5;0;X")");
}

TEST(FieldLineTest, KeysHaveAtLeastTwoDigits) {
    EXPECT_EQ(FieldLineKey(0), "Field00");
    EXPECT_EQ(FieldLineKey(7), "Field07");
    EXPECT_EQ(FieldLineKey(100), "Field100");
}

// Every type letter read back: F is Float for both float kinds, the lower-case letters and
// U are dropped, everything else keeps its type, size, precision and required flag.
TEST(RoundTripTest, EveryFieldType) {
    TStructureDefs written;
    for (int t = 1; t < kFieldTypeCount; ++t) {
        auto type = static_cast<TFieldType>(t);
        int precision = (type == TFieldType::ftFloat || type == TFieldType::ftCurrency) ? 15 : 0;
        written.FieldDefs.push_back(Def("F" + std::to_string(t), type, t, precision, t % 2 == 0));
    }
    TStructureDefs read = ReadBack(Section(written));
    std::vector<TFieldDef> expected;
    for (auto def : written.FieldDefs) {
        if (def.DataType == TFieldType::ftInterface || def.DataType == TFieldType::ftIDispatch ||
            def.DataType == TFieldType::ftGuid)
            continue;
        if (def.DataType == TFieldType::ftFmtMemo) def.DataType = TFieldType::ftFloat;
        def.FieldNo = static_cast<int>(expected.size()) + 1;
        expected.push_back(def);
    }
    EXPECT_EQ(read.FieldDefs, expected);
}

TEST(RoundTripTest, NamesWithQuotesAndSeparators) {
    TStructureDefs written;
    written.FieldDefs = {Def(R"(a "quoted" name)", TFieldType::ftString, 10),
                         Def("semi;colon=eq", TFieldType::ftInteger),
                         Def("'single'", TFieldType::ftDate)};
    written.IndexDefs = {{R"(ix "q")", R"(a "quoted" name;semi;colon=eq)", {}, "", ""}};
    TStructureDefs read = ReadBack(Section(written));
    ASSERT_EQ(read.FieldDefs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(read.FieldDefs[i].Name, written.FieldDefs[i].Name);
    EXPECT_EQ(read.IndexDefs, written.IndexDefs);
}

TEST(RoundTripTest, EveryIndexOption) {
    using O = TIndexOption;
    const O all[] = {O::ixPrimary, O::ixUnique, O::ixDescending, O::ixCaseInsensitive,
                     O::ixExpression};
    TStructureDefs written;
    written.FieldDefs = {Def("A", TFieldType::ftString, 5)};
    for (int bits = 0; bits < 32; ++bits) {
        TIndexDef ix;
        ix.Name = "I" + std::to_string(bits);
        for (int b = 0; b < 5; ++b)
            if (bits & (1 << b)) ix.Options.Include(all[b]);
        (ix.Options.Contains(O::ixExpression) ? ix.Expression : ix.Fields) = "A";
        written.IndexDefs.push_back(ix);
    }
    TStructureDefs read = ReadBack(Section(written));
    EXPECT_EQ(read.IndexDefs, written.IndexDefs);
}

TEST(RoundTripTest, NonMaintainedIsNeitherWrittenNorRead) {
    TIndexOptions options{TIndexOption::ixNonMaintained, TIndexOption::ixUnique};
    EXPECT_EQ(IndexOptionsToLetters(options), "U");
}

TEST(IndexOptionLettersTest, WrittenInOrderPUDECReadAnywhereCaseSensitive) {
    using O = TIndexOption;
    EXPECT_EQ(IndexOptionsToLetters({O::ixCaseInsensitive, O::ixExpression, O::ixDescending,
                                     O::ixUnique, O::ixPrimary}),
              "PUDEC");
    EXPECT_EQ(LettersToIndexOptions("x C  U"), (TIndexOptions{O::ixUnique, O::ixCaseInsensitive}));
    EXPECT_TRUE(LettersToIndexOptions("pudec").Empty());
}

TEST(IndexLineTest, WritesNumberedLines) {
    TStringList lines;
    WriteIndexLines({{"", "Id", {TIndexOption::ixPrimary, TIndexOption::ixUnique}, "", ""},
                     {"ByName", "Last;First", {TIndexOption::ixCaseInsensitive}, "", ""},
                     {"Tag", "", {TIndexOption::ixExpression}, "UPPER(NAME)+CITY", ""}},
                    lines);
    EXPECT_EQ(lines, (TStringList{R"(Ix0="";"Id";PU)", R"(Ix1="ByName";"Last;First";C)",
                                  R"(Ix2="Tag";"UPPER(NAME)+CITY";E)"}));
}

TEST(FieldTypeLetterTest, LettersAndNames) {
    EXPECT_EQ(FieldTypeFromLetter("A"), TFieldType::ftString);
    EXPECT_EQ(FieldTypeFromLetter("a"), TFieldType::ftString);
    EXPECT_EQ(FieldTypeFromLetter("F"), TFieldType::ftFloat);
    EXPECT_EQ(FieldTypeFromLetter("+xyz"), TFieldType::ftAutoInc);
    for (const char* token : {"", "U", "n", "h", "q", "Z"})
        EXPECT_EQ(FieldTypeFromLetter(token), TFieldType::ftUnknown) << token;
    EXPECT_EQ(FieldTypeLetter(TFieldType::ftGuid), 'q');
    EXPECT_EQ(FieldTypeName(TFieldType::ftString), "String");
    EXPECT_EQ(FieldTypeName(TFieldType::ftGuid), "Guid");
}

TEST(ParseFieldLineTest, Tokens) {
    struct Case {
        const char* value;
        TFieldType type;
        int size, precision;
        bool required;
    };
    const Case cases[] = {
        {R"("N";A)", TFieldType::ftString, 0, 0, false},
        {R"( "N" , F ; 0+15 ; R ; "")", TFieldType::ftFloat, 0, 15, true},
        {R"("N";F;8+0;;"")", TFieldType::ftFloat, 8, 0, false},
        {R"("N";I;x;Required;"")", TFieldType::ftInteger, 0, 0, true},
        {R"("N";S;4;r;"")", TFieldType::ftSmallint, 4, 0, false},
        {R"('N';D;4;;"")", TFieldType::ftDate, 4, 0, false},
    };
    for (const auto& c : cases) {
        std::vector<TFieldDef> defs;
        ParseFieldLine(defs, c.value);
        ASSERT_EQ(defs.size(), 1u) << c.value;
        EXPECT_EQ(defs[0].Name, "N");
        EXPECT_EQ(defs[0].DataType, c.type) << c.value;
        EXPECT_EQ(defs[0].Size, c.size) << c.value;
        EXPECT_EQ(defs[0].Precision, c.precision) << c.value;
        EXPECT_EQ(defs[0].Required, c.required) << c.value;
    }
}

TEST(ParseFieldLineTest, SkippedLines) {
    for (const char* value : {R"(Name;A;10;;"")", R"("";A;10)", R"("N";U;1)", R"("N";q;1)",
                              R"("N";;1)", R"("unclosed;A;1)", ""}) {
        std::vector<TFieldDef> defs;
        ParseFieldLine(defs, value);
        EXPECT_TRUE(defs.empty()) << value;
    }
}

TEST(ParseFieldLineTest, DisplayEntryOnlyWithQuotedDisplayPart) {
    std::vector<TFieldDef> defs;
    EXPECT_EQ(ParseFieldLine(defs, R"("Name";A;10;;"12;0;The ""name""")"),
              R"(Name=12;0;The "name")");
    EXPECT_EQ(ParseFieldLine(defs, R"("Other";A;10;;)"), "");
    EXPECT_EQ(ParseFieldLine(defs, R"("Third";A;10)"), "");
}

TEST(ParseFieldLineTest, DuplicateNameRaises) {
    std::vector<TFieldDef> defs;
    ParseFieldLine(defs, R"("Name";A;10)");
    EXPECT_THROW(ParseFieldLine(defs, R"("NAME";I;0)"), EDBEngineError);
}

TEST(ParseStructureTest, LineEnds) {
    const std::string body = "Field00=\"A\";A;10;;\"\"%Field01=\"B\";I;0;;\"\"%Ix0=\"\";\"A\";PU%";
    for (const char* eol : {"\r\n", "\r", "\n"}) {
        std::string text = "[T.DB]%" + body;
        for (size_t p; (p = text.find('%')) != std::string::npos;) text.replace(p, 1, eol);
        TStructureDefs defs = ReadBack(text);
        ASSERT_EQ(defs.FieldDefs.size(), 2u) << int(eol[0]);
        EXPECT_EQ(defs.FieldDefs[1].Name, "B");
        ASSERT_EQ(defs.IndexDefs.size(), 1u);
        EXPECT_EQ(defs.IndexDefs[0].Fields, "A");
    }
}

TEST(ParseStructureTest, IgnoredLinesAndKeys) {
    const std::string text =
        "[T.DB]\r\n"
        "\r\n"
        "# Field09=\"C\";A;1\r\n"
        "; Field09=\"C\";A;1\r\n"
        "Field00=\r\n"
        "no equals sign\r\n"
        "R01=\"link\";M;\"OTHER.DB\";M=R;D=C;1;1\r\n"
        "  fieldXYZ =\"A\";A;3\r\n"
        "Whatever=\"B\";S\r\n"
        "ix=\"i\";\"A\";U\r\n";
    TStringList display;
    TStructureDefs defs = ReadBack(text, "T.DB", &display);
    ASSERT_EQ(defs.FieldDefs.size(), 1u);
    EXPECT_EQ(defs.FieldDefs[0].Name, "A");
    EXPECT_EQ(defs.IndexDefs.size(), 1u);
    EXPECT_TRUE(display.empty());
}

TEST(ParseStructureTest, OnlyIntegrityAndCommentsGiveNoFields) {
    TStructureDefs defs;
    defs.FieldDefs = {Def("Old", TFieldType::ftString)};
    EXPECT_FALSE(ParseStructureDefinition(
        "T.DB", "[T.DB]\r\nR01=\"l\";D;\"M.DB\";M=R;D=R;1;1\r\n#x\r\n", defs, nullptr, true));
    EXPECT_TRUE(defs.FieldDefs.empty());
}

TEST(ParseStructureTest, WithoutIndexesKeepsIndexDefs) {
    TStructureDefs defs;
    defs.IndexDefs = {{"Keep", "A", {}, "", ""}};
    EXPECT_TRUE(ParseStructureDefinition("", "Field00=\"A\";A;1\r\nIx0=\"New\";\"A\";\r\n", defs,
                                         nullptr, false));
    ASSERT_EQ(defs.IndexDefs.size(), 1u);
    EXPECT_EQ(defs.IndexDefs[0].Name, "Keep");
}

TEST(ParseStructureTest, CollectsDisplayEntries) {
    TStringList display;
    ReadBack("[T.DB]\r\nField00=\"A\";A;1;;\"4;1;Alpha\"\r\nField01=\"B\";A;1;;\"\"\r\n", "T.DB",
             &display);
    EXPECT_EQ(display, (TStringList{"A=4;1;Alpha", "B="}));
}

TEST(SectionTest, ListsHeaders) {
    TStringList names;
    EXPECT_EQ(ListDefinitionSections(
                  "  [ORDERS.DB]\r\nField00=x\r\n\t[lower.db]\n[ no close \r\n x[NOT]\r\n", &names),
              3);
    EXPECT_EQ(names, (TStringList{"ORDERS.DB", "lower.db", "no close"}));
    EXPECT_EQ(ListDefinitionSections("Field00=x", nullptr), 0);
}

TEST(SectionTest, ExtractsByUpperCasedName) {
    const std::string text = "[A.DB]\r\nline1\r\n  [x]\r\n\r\n[B.DB]\r\nb1\r\n[lower.db]\r\nl1";
    TStringList lines;
    ASSERT_TRUE(ExtractDefinitionSection("a.db", text, lines));
    EXPECT_EQ(lines, (TStringList{"line1", "  [x]", ""}));
    ASSERT_TRUE(ExtractDefinitionSection("B.DB", text, lines));
    EXPECT_EQ(lines, TStringList{"b1"});
    EXPECT_FALSE(ExtractDefinitionSection("lower.db", text, lines));
    EXPECT_FALSE(ExtractDefinitionSection("", text, lines));
    EXPECT_FALSE(ExtractDefinitionSection("C.DB", text, lines));
    EXPECT_FALSE(ExtractDefinitionSection("", "", lines));
    EXPECT_FALSE(ExtractDefinitionSection("A.DB", "[A.DB]", lines));
}

TEST(SectionTest, WithoutNameTheWholeTextIsTheDefinition) {
    TStringList lines;
    ASSERT_TRUE(ExtractDefinitionSection("", "\r\n  Field00=\"A\";A\r\nIx0=x", lines));
    EXPECT_EQ(lines, (TStringList{"Field00=\"A\";A", "Ix0=x"}));
}

TEST(SectionTest, UpperCasesAccentedNames) {
    TStringList lines;
    // cp1250: 0xE8 c caron, 0xC8 C caron.
    EXPECT_TRUE(ExtractDefinitionSection("\xE8" "a.db", "[\xC8" "A.DB]\r\nx\r\n", lines));
}

TEST(SectionTest, IndexLines) {
    const std::string text = "[T.DB]\r\nField00=\"A\";A\r\nIx0=a\r\nix1=b\r\nIX2=c\r\nI=d\r\n";
    TStringList lines;
    EXPECT_TRUE(ExtractIndexLines("T.DB", text, &lines));
    EXPECT_EQ(lines, (TStringList{"Ix0=a", "ix1=b", "IX2=c"}));
    EXPECT_FALSE(ExtractIndexLines("T.DB", "[T.DB]\r\nField00=x\r\n", nullptr));
}

TEST(IntegrityLineTest, Format) {
    TRintDesc link;
    link.Name = "Cust";
    link.IsMaster = false;
    link.OtherTable = "CUSTOMER.DB";
    link.UpdateCascade = true;
    link.ThisFields = {2, 3};
    link.OtherFields = {1, 4};
    EXPECT_EQ(WriteIntegrityLine(1, link), R"(R01="Cust";D;"CUSTOMER.DB";M=C;D=R;2;3;1;4)");
}

}  // namespace
}  // namespace korvex
