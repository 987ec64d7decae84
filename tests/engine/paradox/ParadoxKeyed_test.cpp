// Keyed tables: records stay in key order across blocks, the .px follows every post, and a
// duplicate key is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "ParadoxTestSupport.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFieldCodec.h"
#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxFormat.h"
#include "engine/paradox/ParadoxHeader.h"
#include "foundation/FileUtil.h"

namespace korvex::test {
namespace {

// A keyed table of (Code Long key, Name A40) in 1 KB blocks, so a few hundred rows split often.
std::string CreateKeyed(const TScratchDir& dir) {
    const std::string path = dir.Path("KEYED.DB");
    TIndexDef primary;
    primary.Fields = "Code";
    primary.Options = {TIndexOption::ixPrimary, TIndexOption::ixUnique};
    TCreateTableOptions options;
    options.BlockSize = 1024;
    ParadoxTableFormat().Create(path, {Field("Code", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 40)},
                                {primary}, options);
    return path;
}

std::vector<int64_t> Keys(TTableDriver& table) {
    std::vector<int64_t> keys;
    TRecord r;
    for (int64_t pos = 0; pos < table.RecordCount(); ++pos) {
        table.ReadRecord(pos, r);
        keys.push_back(r[0].AsInteger());
    }
    return keys;
}

// Checks the .px against the table: each lowest-level entry holds the first key of a data
// block in chain order, the block number and its record count.
void ExpectIndexMatches(const std::string& dbPath, TTableDriver& table) {
    TPxFile px(CompanionPath(dbPath, ".px"), TPxFile::TMode::ReadOnly);
    const TPxHeader h = ReadPxHeader(px);
    ASSERT_EQ(h.FileType(), kPxPrimaryIndex);
    std::vector<std::pair<int64_t, int>> leaf;  // first key, count
    int64_t total = 0;
    // The lowest level is the chain's tail: read every block and keep the entries whose counts
    // add up to the table (upper levels repeat the totals).
    std::vector<uint8_t> block(static_cast<size_t>(h.BlockSize()));
    for (int n = h.FileBlocks(); n >= 1 && total < table.RecordCount(); --n) {
        px.ReadAt(static_cast<uint64_t>(h.HeaderSize()) + static_cast<uint64_t>(n - 1) * block.size(), block.data(), block.size());
        const int count = static_cast<int16_t>(block[4] | (block[5] << 8)) / h.RecordSize() + 1;
        std::vector<std::pair<int64_t, int>> entries;
        for (int i = 0; i < count; ++i) {
            const uint8_t* rec = block.data() + 6 + i * h.RecordSize();
            const TValue key = DecodePxValue(h.Fields[0], rec);
            entries.push_back({key.AsInteger(), DecodePxShort(rec + 4 + 2)});
            total += entries.back().second;
        }
        leaf.insert(leaf.begin(), entries.begin(), entries.end());
    }
    EXPECT_EQ(total, table.RecordCount());
    EXPECT_EQ(h.NumRecords() >= leaf.size(), true);
    const auto keys = Keys(table);
    int64_t pos = 0;
    for (const auto& [first, count] : leaf) {
        ASSERT_LT(pos, static_cast<int64_t>(keys.size()));
        EXPECT_EQ(keys[static_cast<size_t>(pos)], first) << "entry at position " << pos;
        pos += count;
    }
}

TEST(ParadoxKeyed, RandomInsertsStayInKeyOrderAndTheIndexFollows) {
    TScratchDir dir;
    const std::string path = CreateKeyed(dir);
    auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
    std::mt19937 rng(7);
    std::set<int64_t> expected;
    for (int i = 0; i < 600; ++i) {
        const int64_t key = static_cast<int64_t>(rng() % 100000) - 50000;
        if (!expected.insert(key).second) continue;
        const int64_t pos = table->InsertRecord({TValue::Integer(key), TValue::Text("n" + std::to_string(key))});
        EXPECT_EQ(pos, std::distance(expected.begin(), expected.find(key)));
    }
    EXPECT_EQ(Keys(*table), std::vector<int64_t>(expected.begin(), expected.end()));
    ExpectIndexMatches(path, *table);
    if (HavePxDump()) {
        const std::string dump = PxDump(path);
        EXPECT_EQ(dump.substr(0, dump.find('\n')), "R " + std::to_string(expected.size()));
    }
}

TEST(ParadoxKeyed, DuplicateKeysAreRefusedAndChangeNothing) {
    TScratchDir dir;
    const std::string path = CreateKeyed(dir);
    auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
    for (int k : {5, 1, 9}) table->InsertRecord({TValue::Integer(k), TValue::Text("x")});
    try {
        table->InsertRecord({TValue::Integer(5), TValue::Text("again")});
        ADD_FAILURE() << "duplicate accepted";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kErrKeyViolation);
    }
    EXPECT_THROW(table->UpdateRecord(0, {TValue::Integer(9), TValue::Text("clash")}), EDBEngineError);
    EXPECT_EQ(Keys(*table), (std::vector<int64_t>{1, 5, 9}));
}

TEST(ParadoxKeyed, KeyChangesMoveTheRecordAndDeletesShrinkTheIndex) {
    TScratchDir dir;
    const std::string path = CreateKeyed(dir);
    auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
    for (int k = 0; k < 300; ++k) table->InsertRecord({TValue::Integer(k * 10), TValue::Text("v")});
    const std::string mark = table->Bookmark(150);  // key 1500
    EXPECT_EQ(table->UpdateRecord(0, {TValue::Integer(2995), TValue::Text("moved")}), 299);
    EXPECT_EQ(table->UpdateRecord(299, {TValue::Integer(2995), TValue::Text("same key")}), 299);
    EXPECT_EQ(table->PositionOf(mark), 149);
    for (int i = 0; i < 200; ++i) table->DeleteRecord(i % 3 == 0 ? 0 : table->RecordCount() - 1);
    EXPECT_EQ(table->RecordCount(), 100);
    auto keys = Keys(*table);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    ExpectIndexMatches(path, *table);
    EXPECT_EQ(table->SeekKey({TValue::Integer(keys[40] - 1)}), 40);
    table.reset();
    auto reopened = ParadoxTableFormat().Open(path, TOpenOptions{});
    EXPECT_EQ(Keys(*reopened), keys);
}

TEST(ParadoxKeyed, AlphaKeysOfOtherSortOrdersAreNotWritten) {
    TScratchDir dir;
    auto table = ParadoxTableFormat().Open(CopyFixture("paradoxdriver/AREACODES.DB", dir), TOpenOptions{});
    EXPECT_TRUE(table->CursorProps().ReadOnly);
    EXPECT_THROW(table->DeleteRecord(0), EDBEngineError);
}

}  // namespace
}  // namespace korvex::test
