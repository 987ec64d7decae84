// Keyed tables: records stay in key order across blocks, the .px follows every post, and a
// duplicate key is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <sys/stat.h>

#include "ParadoxTestSupport.h"
#include "foundation/FileFaults.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFieldCodec.h"
#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxFormat.h"
#include "engine/paradox/ParadoxHeader.h"
#include "foundation/FileUtil.h"
#include "foundation/LittleEndian.h"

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

struct TPxEntryRead {
    int64_t Key;
    int Block;
    int Count;
};

// The entries of one block of a Paradox file (.px or .db) whose records start with a Long.
std::vector<TPxEntryRead> ReadEntries(const TPxFile& file, const TPxHeader& h, int number) {
    std::vector<uint8_t> block(static_cast<size_t>(h.BlockSize()));
    file.ReadAt(static_cast<uint64_t>(h.HeaderSize()) + static_cast<uint64_t>(number - 1) * block.size(), block.data(), block.size());
    const int count = static_cast<int16_t>(GetLE16(block.data() + 4)) / h.RecordSize() + 1;
    std::vector<TPxEntryRead> out;
    for (int i = 0; i < count; ++i) {
        const uint8_t* rec = block.data() + kPxBlockHead + static_cast<size_t>(i * h.RecordSize());
        const bool index = h.IsIndex();
        out.push_back({DecodePxValue(h.Fields[0], rec).AsInteger(), index ? DecodePxShort(rec + 4) : 0,
                       index ? DecodePxShort(rec + 4 + 2) : count});
    }
    return out;
}

// Walks the .px from its root: every upper entry holds its child's first key and the records
// under it, and every lowest-level entry the first key and record count of a data block, the
// blocks in table order.
void WalkIndex(const TPxFile& px, const TPxHeader& h, int number, int level, std::vector<TPxEntryRead>& leaves) {
    for (const TPxEntryRead& e : ReadEntries(px, h, number)) {
        if (level == 1) {
            leaves.push_back(e);
            continue;
        }
        const size_t before = leaves.size();
        WalkIndex(px, h, e.Block, level - 1, leaves);
        ASSERT_GT(leaves.size(), before);
        int total = 0;
        for (size_t i = before; i < leaves.size(); ++i) total += leaves[i].Count;
        EXPECT_EQ(leaves[before].Key, e.Key) << "upper entry for block " << e.Block;
        EXPECT_EQ(std::min(total, 0x7FFF), e.Count) << "upper entry for block " << e.Block;
    }
}

void ExpectIndexMatches(const std::string& dbPath, TTableDriver& table, bool withPxlib = true) {
    TPxFile px(CompanionPath(dbPath, ".px"), TPxFile::TMode::ReadOnly);
    const TPxHeader h = ReadPxHeader(px);
    ASSERT_EQ(h.FileType(), kPxPrimaryIndex);
    std::vector<TPxEntryRead> leaves;
    if (table.RecordCount() > 0) WalkIndex(px, h, static_cast<int>(h.Get16(pxh::kIndexRoot)), h.Raw[pxh::kIndexLevels], leaves);
    TPxFile db(dbPath, TPxFile::TMode::ReadOnly);
    const TPxHeader dh = ReadPxHeader(db);
    const auto keys = Keys(table);
    int64_t pos = 0;
    for (const auto& leaf : leaves) {
        ASSERT_LT(pos, static_cast<int64_t>(keys.size()));
        EXPECT_EQ(keys[static_cast<size_t>(pos)], leaf.Key) << "entry at position " << pos;
        const auto records = ReadEntries(db, dh, leaf.Block);
        EXPECT_EQ(static_cast<int>(records.size()), leaf.Count) << "data block " << leaf.Block;
        EXPECT_EQ(records.front().Key, leaf.Key) << "data block " << leaf.Block;
        pos += leaf.Count;
    }
    EXPECT_EQ(pos, table.RecordCount());
    // pxlib finds the records through the index's lowest level (it reads two levels at most).
    if (withPxlib && HavePxDump() && h.Raw[pxh::kIndexLevels] <= 2) {
        EXPECT_EQ(PxDumpThroughIndex(dbPath), PxDump(dbPath));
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

// A fresh open seeks through the .px; without a usable one it seeks by position. Both give
// the first position whose key is not less, for keys present, absent, below and above all.
TEST(ParadoxKeyed, SeekFindsTheSamePositionWithAndWithoutTheIndex) {
    TScratchDir dir;
    const std::string path = CreateKeyed(dir);
    std::vector<int64_t> keys;
    {
        auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
        for (int64_t k = 0; k < 900; ++k) {
            keys.push_back(k * 3);
            table->InsertRecord({TValue::Integer(k * 3), TValue::Text("n")});
        }
    }
    auto seekAll = [&] {
        auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
        std::vector<int64_t> found;
        for (int64_t probe = -2; probe < 2705; probe += 7) found.push_back(*table->SeekKey({TValue::Integer(probe)}));
        return found;
    };
    std::vector<int64_t> expected;
    for (int64_t probe = -2; probe < 2705; probe += 7)
        expected.push_back(std::lower_bound(keys.begin(), keys.end(), probe) - keys.begin());
    EXPECT_EQ(seekAll(), expected) << "through the .px";
    std::filesystem::remove(CompanionPath(path, ".px"));
    EXPECT_EQ(seekAll(), expected) << "by position";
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

TOpenOptions Exclusive() {
    TOpenOptions options;
    options.Exclusive = true;
    return options;
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// Random inserts, deletes and key changes through the write cache; the .px is kept entry by
// entry and a later session goes on with it instead of writing a new one.
TEST(ParadoxKeyed, ExclusiveWritesKeepTheIndexEntryByEntry) {
    TScratchDir dir;
    const std::string path = CreateKeyed(dir);
    std::set<int64_t> expected;
    {
        auto table = ParadoxTableFormat().Open(path, Exclusive());
        std::mt19937 rng(11);
        for (int i = 0; i < 6000; ++i) {
            const int64_t key = static_cast<int64_t>(rng() % 1000000);
            if (expected.insert(key).second) table->InsertRecord({TValue::Integer(key), TValue::Text("n")});
        }
        for (int i = 0; i < 2500; ++i) {
            const int64_t pos = static_cast<int64_t>(rng() % expected.size());
            auto it = std::next(expected.begin(), pos);
            if (i % 5 == 0) {
                const int64_t key = *it + 1000000;
                table->UpdateRecord(pos, {TValue::Integer(key), TValue::Text("moved")});
                expected.insert(key);
            } else {
                table->DeleteRecord(pos);
            }
            expected.erase(it);
        }
        table->Flush();
        EXPECT_EQ(Keys(*table), std::vector<int64_t>(expected.begin(), expected.end()));
        ExpectIndexMatches(path, *table);
        if (HavePxDump()) {
            const std::string dump = PxDump(path);
            EXPECT_EQ(dump.substr(0, dump.find('\n')), "R " + std::to_string(expected.size()));
        }
    }
    const ino_t before = Inode(CompanionPath(path, ".px"));
    auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
    table->InsertRecord({TValue::Integer(-5), TValue::Text("first")});
    expected.insert(-5);
    EXPECT_EQ(Inode(CompanionPath(path, ".px")), before) << "the index was written anew";
    EXPECT_EQ(Keys(*table), std::vector<int64_t>(expected.begin(), expected.end()));
    ExpectIndexMatches(path, *table);
}

// Lookups between posts, over an index of two levels: repeated seeks let the index keep the
// record counts of its nodes summed, and every post must drop those sums, so each insert's
// position and each seek's stay right.
TEST(ParadoxKeyed, PositionsStayRightBetweenRepeatedSeeksAndInserts) {
    TScratchDir dir;
    const std::string path = CreateKeyed(dir);
    auto table = ParadoxTableFormat().Open(path, Exclusive());
    std::set<int64_t> keys;
    std::mt19937 rng(4);
    TRecord r;
    for (int i = 0; i < 6000; ++i) {
        int64_t key = static_cast<int64_t>(rng() % 1000000);
        while (keys.count(key)) key = static_cast<int64_t>(rng() % 1000000);
        keys.insert(key);
        const int64_t pos = table->InsertRecord({TValue::Integer(key), TValue::Text("n")});
        ASSERT_EQ(pos, static_cast<int64_t>(std::distance(keys.begin(), keys.find(key)))) << i;
        if (i % 200 != 0) continue;
        table->ReadRecord(pos, r);
        ASSERT_EQ(r[0].AsInteger(), key);
        for (int j = 0; j < 6; ++j) {
            const auto it = std::next(keys.begin(), static_cast<std::ptrdiff_t>(rng() % keys.size()));
            for (int twice = 0; twice < 2; ++twice)
                ASSERT_EQ(table->SeekKey({TValue::Integer(*it)}), std::distance(keys.begin(), it)) << i;
        }
    }
    table->Flush();
    TPxFile px(CompanionPath(path, ".px"), TPxFile::TMode::ReadOnly);
    EXPECT_EQ(ReadPxHeader(px).Raw[pxh::kIndexLevels], 2);
    ExpectIndexMatches(path, *table);
}

// Enough records for two levels of index blocks, then deletes from the front until one
// index block is left: the tree loses a level and the file keeps no unused blocks.
TEST(ParadoxKeyed, TheIndexGrowsALevelAndGivesItBack) {
    TScratchDir dir;
    const std::string path = CreateKeyed(dir);
    auto table = ParadoxTableFormat().Open(path, Exclusive());
    for (int k = 0; k < 6000; ++k) table->InsertRecord({TValue::Integer(k), TValue::Text("v")});
    table->Flush();
    TPxFile grown(CompanionPath(path, ".px"), TPxFile::TMode::ReadOnly);
    EXPECT_EQ(ReadPxHeader(grown).Raw[pxh::kIndexLevels], 2);
    ExpectIndexMatches(path, *table);
    while (table->RecordCount() > 30) table->DeleteRecord(0);
    table->InsertRecord({TValue::Integer(-1), TValue::Text("v")});
    table->Flush();
    TPxFile shrunk(CompanionPath(path, ".px"), TPxFile::TMode::ReadOnly);
    const TPxHeader h = ReadPxHeader(shrunk);
    EXPECT_EQ(h.Raw[pxh::kIndexLevels], 1);
    EXPECT_EQ(h.FileBlocks(), 1);
    ExpectIndexMatches(path, *table);
}

// The same posts, with every write from the n-th on failing as if the process had died:
// whatever n, the table opens, every record it counts reads back whole and in key order,
// and the next post puts the index right.
struct TCrashCase {
    const char* Name;
    bool Keyed;
    bool Exclusive;
};

void RunPosts(TTableDriver& table, bool keyed) {
    for (int i = 0; i < 120; ++i) {
        const int64_t key = keyed ? (i * 37) % 120 : i;
        table.InsertRecord({TValue::Integer(key), TValue::Text("n" + std::to_string(key))});
    }
    for (int i = 0; i < 40; ++i) table.DeleteRecord((i * 7) % table.RecordCount());
    for (int i = 0; i < 10; ++i) {
        const int64_t key = 1000 + i;
        table.UpdateRecord(i * 3, {TValue::Integer(key), TValue::Text("n" + std::to_string(key))});
    }
    table.Flush();
}

TEST(ParadoxKeyed, EveryInterruptedWriteLeavesATableThatOpens) {
    const TCrashCase cases[] = {{"keyed exclusive", true, true}, {"unkeyed exclusive", false, true},
                                {"keyed shared", true, false}};
    for (const auto& c : cases) {
        bool finished = false;
        for (int64_t n = 0; !finished; n += c.Exclusive ? 1 : 7) {
            TScratchDir dir;
            std::string path = CreateKeyed(dir);
            if (!c.Keyed) {
                path = dir.Path("PLAIN.DB");
                TCreateTableOptions options;
                options.BlockSize = 1024;
                ParadoxTableFormat().Create(path, {Field("Code", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 40)}, {}, options);
            }
            TFileFaults::Plan(WritesFailAfter(n));
            try {
                auto table = ParadoxTableFormat().Open(path, c.Exclusive ? Exclusive() : TOpenOptions{});
                RunPosts(*table, c.Keyed);
                finished = true;
            } catch (const EDBEngineError&) {
            }
            TFileFaults::Clear();
            SCOPED_TRACE(std::string(c.Name) + ", writes allowed: " + std::to_string(n));
            auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
            TRecord r;
            std::vector<int64_t> keys;
            for (int64_t pos = 0; pos < table->RecordCount(); ++pos) {
                ASSERT_NO_THROW(table->ReadRecord(pos, r));
                ASSERT_EQ(r[1], TValue::Text("n" + std::to_string(r[0].AsInteger())));
                keys.push_back(r[0].AsInteger());
            }
            if (c.Keyed) {
                ASSERT_TRUE(std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<>()) == keys.end());
                table->InsertRecord({TValue::Integer(-1), TValue::Text("n-1")});
                ExpectIndexMatches(path, *table, finished);
            }
            if (finished) {
                EXPECT_EQ(keys.size(), 80u);
            }
        }
    }
}

TEST(ParadoxKeyed, AlphaKeysOfAKnownSortOrderAreWritten) {
    TScratchDir dir;
    auto table = ParadoxTableFormat().Open(CopyFixture("paradoxdriver/AREACODES.DB", dir), TOpenOptions{});
    EXPECT_FALSE(table->CursorProps().ReadOnly) << table->CursorProps().ReadOnlyReason;
    table->DeleteRecord(0);
    EXPECT_EQ(table->RecordCount(), 369);
}

// Fills the keyed table at `path` with codes 1, 2, 3, then changes the first record's code to
// 9 in the file, as damage would: records 9, 2, 3. Returns the file's bytes.
std::string WriteOutOfKeyOrder(const std::string& path) {
    {
        auto table = OpenPx(path, true);
        for (int code : {1, 2, 3}) table->InsertRecord({TValue::Integer(code), TValue::Text("n")});
    }
    std::string bytes = ReadAll(path);
    const size_t firstRecord = GetLE16(bytes, pxh::kHeaderSize) + kPxBlockHead;
    bytes[firstRecord + 3] = 9;
    WriteAll(path, bytes);
    return bytes;
}

// A damaged table whose first record's key is above the others': a key change stores the record
// under its new key and must then find the old one by key, which the search in records out of
// order misses. It was removed from past the end of its block (memory overrun); now the change
// is refused before anything is written, and the table stays as it was.
TEST(ParadoxKeyed, KeyChangeInRecordsOutOfKeyOrderIsRefused) {
    for (const bool exclusive : {false, true}) {
        TScratchDir dir;
        const std::string path = CreateKeyed(dir);
        const std::string bytes = WriteOutOfKeyOrder(path);
        {
            auto table = OpenPx(path, exclusive);
            EXPECT_THROW(table->UpdateRecord(0, {TValue::Integer(8), TValue::Text("x")}), EDBEngineError) << exclusive;
            EXPECT_EQ(table->RecordCount(), 3) << exclusive;
            EXPECT_EQ(Keys(*table), (std::vector<int64_t>{9, 2, 3})) << exclusive;
        }
        EXPECT_EQ(ReadAll(path), bytes) << exclusive;
    }
}

// An exclusive open keeps its inserts apart and merges them with the table's records when
// many wait. In a table whose records are out of key order the check at the insert misses the
// key 9 that is there: the merge must keep both records, since the insert reported success.
TEST(ParadoxKeyed, DeferredInsertMissedInRecordsOutOfKeyOrderIsKept) {
    TScratchDir dir;
    const std::string path = CreateKeyed(dir);
    WriteOutOfKeyOrder(path);
    constexpr int kInserted = 5000;  // enough to write the table anew
    {
        auto table = OpenPx(path, true);
        table->InsertRecord({TValue::Integer(9), TValue::Text("again")});
        for (int code = 10; code < 9 + kInserted; ++code) table->InsertRecord({TValue::Integer(code), TValue::Text("m")});
        EXPECT_EQ(table->RecordCount(), 3 + kInserted);
    }
    const std::vector<int64_t> keys = Keys(*OpenPx(path, false));
    ASSERT_EQ(keys.size(), static_cast<size_t>(3 + kInserted));
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 9), 2);
}

}  // namespace
}  // namespace korvex::test
