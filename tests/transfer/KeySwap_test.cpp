#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/DataSet.h"
#include "foundation/Errors.h"
#include "foundation/MemoryStream.h"
#include "transfer/KeySwap.h"
#include "TransferTables.h"

namespace korvex {
namespace {

using test::Dump;
using test::MakeTable;

TEST(KeySwap, OtherFieldValuesAreTranslated) {
    const std::vector<TFieldSwapList> swaps = {
        {"CITY", {"OLD=NEW", "\"Brno\"=\"Praha\"", "x=\"quoted\""}},
        {"ZIP", {"100=200"}},
    };
    const struct { const char* line; const char* swapped; } cases[] = {
        {"*\"1\": (CITY=\"OLD\")", "*\"1\": (CITY=\"NEW\")"},
        {"*\"1\": (CITY=OLD, ZIP=100)", "*\"1\": (CITY=NEW, ZIP=200)"},
        {"+\"1\": (ID=1, city=\"old\", ZIP=5)", "+\"1\": (ID=1, city=\"NEW\", ZIP=5)"},
        {"*\"1\": (CITY=\"Brno\")", "*\"1\": (CITY=\"Praha\")"},
        {"*\"1\": (CITY=Brno)", "*\"1\": (CITY=Praha)"},
        {"*\"1\": (CITY=\"x\")", "*\"1\": (CITY=\"quoted\")"},
        {"!\"1\": (CITY=\"Olomouc\", NAME=\"OLD\")", "!\"1\": (CITY=\"Olomouc\", NAME=\"OLD\")"},
        {"*\"1\": (NAME=\"CITY=OLD\")", "*\"1\": (NAME=\"CITY=OLD\")"},
        {"*\"1\": (CITY=%)", "*\"1\": (CITY=%)"},
        {"-\"OLD\"", "-\"OLD\""},
        {"*\"OLD\": (ZIP=100 )", "*\"OLD\": (ZIP=200 )"},
    };
    for (const auto& c : cases) EXPECT_EQ(SwapOtherFields(c.line, swaps), c.swapped) << c.line;
}

TEST(KeySwap, RunTranslatesKeysAndFields) {
    auto t = MakeTable({{"ID", TFieldType::ftInteger}, {"CITY", TFieldType::ftString, 20}},
                       {{"100", "Brno"}, {"2", "Zlín"}});
    TMemoryStream script("*\"1\": (CITY=\"OLD\")\r\n@\"2\": (CITY=OLD)\r\n*\"2\": (CITY=OLD)\r\n");
    std::vector<std::string> keyMap = {"\"1\"=\"100\""};
    TKeySwapSettings settings;
    settings.OtherFields = {{"CITY", {"OLD=NEW"}}};
    EXPECT_EQ(RunKeySwap(*t, script, keyMap, "ID", settings), 2);
    EXPECT_EQ(Dump(*t), "100|NEW\n2|NEW\n");
}

TEST(KeySwap, ConfirmEveryLineAllowsDeniesEditsAndAborts) {
    auto t = MakeTable({{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString, 20}},
                       {{"1", "a"}, {"2", "b"}, {"3", "c"}});
    TMemoryStream script("*\"1\": (NAME=\"x\")\r\n*\"2\": (NAME=\"y\")\r\n*\"3\": (NAME=\"z\")\r\n"
                         "-\"1\"\r\n");
    int shown = 0;
    TKeySwapSettings settings;
    settings.ConfirmLine = [&](std::string& line) {
        switch (++shown) {
            case 1: line = "*\"1\": (NAME=\"edited\")"; return true;  // Allow as edited
            case 2: return false;                                     // Deny
            case 3: return true;
            default: throw EAbort();
        }
    };
    std::vector<std::string> keyMap;
    EXPECT_THROW(RunKeySwap(*t, script, keyMap, "ID", settings), EAbort);
    EXPECT_EQ(Dump(*t), "1|edited\n2|b\n3|z\n");
}

TEST(KeySwap, KeySwapsEditedDuringARunRenameLaterLines) {
    auto t = MakeTable({{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString, 20}},
                       {{"1", "a"}, {"9", "b"}});
    TMemoryStream script("*\"1\": (NAME=\"x\")\r\n*\"2\": (NAME=\"y\")\r\n");
    std::vector<std::string> keyMap;
    bool edited = false;
    TKeySwapSettings settings;
    settings.TakeEditedKeySwaps = [&]() -> std::optional<std::vector<std::string>> {
        if (edited) return std::nullopt;
        edited = true;  // the user typed a swap while the first line waited
        return std::vector<std::string>{"\"2\"=\"9\""};
    };
    EXPECT_EQ(RunKeySwap(*t, script, keyMap, "ID", settings), 2);
    EXPECT_EQ(Dump(*t), "1|x\n9|y\n");
    EXPECT_EQ(keyMap, std::vector<std::string>{"\"2\"=\"9\""});
}

TEST(KeySwap, EditedKeySwapsJoinTheMap) {
    std::vector<std::string> keyMap = {"\"1\"=\"100\"", "\"40\"=\"3\""};
    MergeKeySwaps(keyMap, {"\"1\"=\"100\"", "\"5\"=\"6\"", ""});
    EXPECT_EQ(keyMap, (std::vector<std::string>{"\"1\"=\"100\"", "\"40\"=\"3\"", "\"5\"=\"6\""}));
}

}  // namespace
}  // namespace korvex
