// Restructures of a keyed Paradox table that change only its indexes: secondary indexes are
// added and dropped in place with the key and its .px kept, a new key rebuilds the table, and
// an index that cannot be built leaves the table with every index it had.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/Table.h"
#include "engine/TableFormat.h"
#include "foundation/Errors.h"
#include "structure/StructureCompare.h"
#include "structure/TableFromDefinition.h"
#include "transfer/Restructure.h"
#include "TransferTables.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

const char* const kFields = "[T.DB]\r\nField00=\"Id\";I;0;;\"\"\r\nField01=\"Name\";A;12;;\"\"\r\nField02=\"Qty\";S;0;;\"\"\r\n";
const char* const kKey = "Ix0=\"\";\"Id\";PU\r\n";
// A unique index makes the table one of level 7, where unique indexes exist.
const char* const kIndexes = "Ix1=\"ByName\";\"Name\";\r\nIx2=\"ByQty\";\"Qty\";U\r\n";

// The secondary index names, sorted, and the key's fields after a ":".
std::string Indexes(TTable& table) {
    table.IndexDefs().Update();
    std::vector<std::string> names;
    std::string key;
    for (const auto& def : table.IndexDefs()) {
        if (def.Options.Contains(TIndexOption::ixPrimary)) key = def.Fields;
        else names.push_back(def.Name);
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += n + ",";
    return out + ":" + key;
}

// The index files beside the table, sorted by name in lower case.
std::string IndexFiles(const test::TTempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        std::string name = entry.path().filename().string();
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name != "t.db") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += n + " ";
    return out;
}

TEST(ParadoxIndexChangeTest, IndexOnlyChangesKeepTheKeyAndTheIndexes) {
    struct TCase {
        const char* what;
        std::string indexes;  // the definition's index lines
        bool throws;          // the engine's error leaves the restructure
        const char* after;    // Indexes() afterwards
    };
    const std::string both = "Ix3=\"ByBoth\";\"Name;Qty\";\r\n";
    const TCase cases[] = {
        {"a secondary index added", std::string(kKey) + kIndexes + both, false, "ByBoth,ByName,ByQty,:Id"},
        {"a secondary index dropped", std::string(kKey) + "Ix2=\"ByQty\";\"Qty\";U\r\n", false, "ByQty,:Id"},
        {"every secondary index dropped", kKey, false, ":Id"},
        {"an index redefined", std::string(kKey) + "Ix1=\"ByName\";\"Name\";D\r\nIx2=\"ByQty\";\"Qty\";U\r\n", false,
         "ByName,ByQty,:Id"},
        {"the key changed", std::string("Ix0=\"\";\"Id;Name\";PU\r\n") + kIndexes, false, "ByName,ByQty,:Id;Name"},
        {"a new unique index over equal values", std::string(kKey) + kIndexes + "Ix3=\"NameU\";\"Name\";U\r\n", true,
         "ByName,ByQty,:Id"},
        {"an index made unique over equal values", std::string(kKey) + "Ix1=\"ByName\";\"Name\";U\r\nIx2=\"ByQty\";\"Qty\";U\r\n",
         true, "ByName,ByQty,:Id"},
        {"an index over a missing field after a good one", std::string(kKey) + both + "Ix4=\"Bad\";\"Nope\";\r\n", true,
         "ByName,ByQty,:Id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TTempDir dir;
        TTable t;
        ASSERT_TRUE(CreateTableFromDefinition(dir.File("t.db"), "T.DB", std::string(kFields) + kKey + kIndexes, nullptr, &t));
        for (int i = 0; i < 40; ++i)
            t.AppendRecord({TValue::Integer(i * 7 % 40), TValue::Text("name " + std::to_string(i % 9)), TValue::Integer(i)});
        const std::string before = test::Dump(t);
        const std::string filesBefore = IndexFiles(dir);
        t.Close();
        const std::string text = std::string(kFields) + c.indexes;
        if (c.throws) {
            EXPECT_THROW(RestructureTable("T.DB", text, "", {}, t), Exception);
            EXPECT_EQ(IndexFiles(dir), filesBefore);
        } else {
            EXPECT_EQ(RestructureTable("T.DB", text, "", {}, t), rsRestructured) << RestructureErrorText();
        }
        EXPECT_EQ(Indexes(t), c.after);
        EXPECT_TRUE(dir.Exists("t.px"));
        EXPECT_EQ(FindTableFormat(".db")->Check(dir.File("t.db"), {}), std::vector<std::string>{});
        t.Open();
        EXPECT_EQ(t.RecordCount(), 40);
        if (c.throws) {
            EXPECT_TRUE(test::Dump(t) == before);
        }
        t.Close();
    }
}

}  // namespace
}  // namespace korvex
