// Blob fields: values in the record leader, in sub-allocated and whole .mb blocks, read back
// exactly; replacing and deleting them reuses the space.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ParadoxTestSupport.h"
#include "foundation/FileFaults.h"
#include "engine/EngineError.h"
#include "engine/EngineProgress.h"
#include "engine/paradox/ParadoxFile.h"
#include "foundation/Errors.h"
#include "engine/paradox/ParadoxFormat.h"

namespace korvex::test {
namespace {

std::string Pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed) * 7) % 251);
    return s;
}

std::string CreateBlobTable(const TScratchDir& dir) {
    const std::string path = dir.Path("blobs.db");
    ParadoxTableFormat().Create(path,
                                {Field("Id", TFieldType::ftInteger), Field("Memo", TFieldType::ftMemo, 20),
                                 Field("Bin", TFieldType::ftBlob, 0), Field("Pic", TFieldType::ftGraphic, 10),
                                 Field("Rich", TFieldType::ftFmtMemo, 5), Field("Ole", TFieldType::ftParadoxOle, 0)},
                                {}, {});
    return path;
}

TRecord Row(int id, size_t size) {
    return {TValue::Integer(id), TValue::Text(std::string(size, 'm') + std::to_string(id)),
            TValue::Bytes(Pattern(size, id)), TValue::Bytes(Pattern(size + 3, id + 1)),
            TValue::Text(Pattern(size / 2 + 1, id + 2)), TValue::Bytes(Pattern(size * 2 + 1, id + 3))};
}

uintmax_t MbSize(const TScratchDir& dir) { return std::filesystem::file_size(dir.Path("blobs.mb")); }

TEST(ParadoxBlob, ValuesOfEverySizeReadBackExactly) {
    TScratchDir dir;
    const std::string path = CreateBlobTable(dir);
    const size_t sizes[] = {1, 9, 10, 19, 20, 100, 2000, 2050, 5000, 70000};
    {
        auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
        EXPECT_EQ(table->CursorProps().TableLevel, 5);
        for (size_t i = 0; i < std::size(sizes); ++i) table->InsertRecord(Row(static_cast<int>(i), sizes[i]));
        table->InsertRecord({TValue::Integer(99), TValue(), TValue(), TValue::Bytes(""), TValue::Text(""), TValue()});
    }
    auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
    TRecord r;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        table->ReadRecord(static_cast<int64_t>(i), r);
        EXPECT_EQ(r, Row(static_cast<int>(i), sizes[i])) << sizes[i];
    }
    table->ReadRecord(static_cast<int64_t>(std::size(sizes)), r);
    for (size_t f = 1; f < r.size(); ++f) EXPECT_TRUE(r[f].IsNull()) << f;
    if (HavePxDump()) {
        // pxlib reads the leaders' lengths like we do (it cannot open .mb files itself).
        const std::string expected = PxDump(path);
        std::string ours = EngineDump(path);
        EXPECT_NE(expected.find(ours.substr(ours.find('\n') + 1)), std::string::npos) << expected << "\n" << ours;
    }
}

TEST(ParadoxBlob, ReplacingAndDeletingReusesTheSpace) {
    TScratchDir dir;
    const std::string path = CreateBlobTable(dir);
    auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
    for (int i = 0; i < 10; ++i) table->InsertRecord(Row(i, i % 2 ? 300 : 9000));
    const uintmax_t settled = MbSize(dir);
    // The new value is written before the old one is freed, so one record's worth of chunks
    // (16 here) may be added once; without reuse the file would grow that much every round.
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 10; ++i) table->UpdateRecord(i, Row(i + round * 100, i % 2 ? 300 : 9000));
    }
    EXPECT_LE(MbSize(dir), settled + 16 * 4096);
    TRecord r;
    table->ReadRecord(3, r);
    EXPECT_EQ(r, Row(3 + 19 * 100, 300));
    for (int i = 0; i < 10; ++i) table->DeleteRecord(0);
    for (int i = 0; i < 10; ++i) table->InsertRecord(Row(i, i % 2 ? 300 : 9000));
    EXPECT_LE(MbSize(dir), settled + 16 * 4096);
    table->ReadRecord(9, r);
    EXPECT_EQ(r, Row(9, 300));
    // An update that leaves the blobs alone keeps them where they are.
    TRecord same = r;
    same[0] = TValue::Integer(1234);
    table->UpdateRecord(9, same);
    table->ReadRecord(9, r);
    EXPECT_EQ(r, same);
}

struct TStopAtTheEnd : TEngineProgress {
    void Progress(const std::string& what, int64_t done, int64_t total, bool& abort) override {
        What = what;
        Last = done;
        abort = done == total;
    }
    std::string What;
    int64_t Last = -1;
};

// Pack rewrites the live blobs into a new .mb without the freed space; an abort or a failed
// write on the way leaves the table, its blobs and the folder exactly as they were.
TEST(ParadoxBlob, PackCompactsTheBlobFileAndNeverLosesABlob) {
    TScratchDir dir;
    const std::string path = CreateBlobTable(dir);
    {
        auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
        for (int i = 0; i < 40; ++i) table->InsertRecord(Row(i, i % 3 ? 200 : 6000));
        for (int i = 0; i < 30; ++i) table->DeleteRecord(i % table->RecordCount());
    }
    TOpenOptions exclusive;
    exclusive.Exclusive = true;
    auto table = ParadoxTableFormat().Open(path, exclusive);
    const auto rows = AllRows(*table);
    const uintmax_t before = MbSize(dir);
    const auto files = Folder(dir);

    {
        // Stopped when every blob is in the new file, before anything is swapped in.
        TStopAtTheEnd stop;
        TEngineProgressGuard guard(&stop);
        EXPECT_THROW(table->Pack(), EAbort);
        EXPECT_EQ(stop.Last, 10);
        EXPECT_EQ(stop.What, "Packing blobs.db");
    }
    for (int64_t writes : {0, 3, 40}) {
        TFileFaults::Plan(WritesFailAfter(writes));
        EXPECT_THROW(table->Pack(), EDBEngineError) << writes;
        TFileFaults::Clear();
    }
    EXPECT_EQ(MbSize(dir), before);
    EXPECT_EQ(Folder(dir), files);
    EXPECT_EQ(AllRows(*table), rows);

    table->Pack();
    EXPECT_LT(MbSize(dir), before / 2);
    EXPECT_EQ(Folder(dir), files);
    EXPECT_EQ(AllRows(*table), rows);
    table->InsertRecord(Row(77, 3000));
    table.reset();
    auto again = ParadoxTableFormat().Open(path, TOpenOptions{});
    auto expected = rows;
    expected.push_back(Row(77, 3000));
    EXPECT_EQ(AllRows(*again), expected);
}

TEST(ParadoxBlob, MemoFixturesReadTheirText) {
    TScratchDir dir;
    auto table = ParadoxTableFormat().Open(CopyFixture("paradoxdriver/memo.db", dir), TOpenOptions{});
    TRecord r;
    table->ReadRecord(0, r);
    ASSERT_EQ(r[1].Kind(), TValueKind::Text);
    EXPECT_EQ(r[1].AsBytes().size(), 0x22bu);  // the length in the record's blob reference
    auto graphic = ParadoxTableFormat().Open(CopyFixture("paradoxdriver/graphic240.db", dir), TOpenOptions{});
    graphic->ReadRecord(0, r);
    ASSERT_EQ(r[1].Kind(), TValueKind::Bytes);
    EXPECT_EQ(r[1].AsBytes().substr(0, 2), "BM");
    EXPECT_EQ(r[1].AsBytes().size(), 0x4e6eu);
}

}  // namespace
}  // namespace korvex::test
