// Two processes writing one Paradox table at once, and a reader beside a writer: every blob
// stays with its record, and the reader sees the table as it is between posts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>

#include "../ChildProcesses.h"
#include "ParadoxTestSupport.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFormat.h"

namespace korvex::test {
namespace {

constexpr int kPerWriter = 150;

// Values of every size class: in the record's leader, sub-allocated, whole blocks.
std::string Memo(int64_t id, int version) {
    const size_t sizes[] = {4, 300, 1900, 2600, 9000};
    const size_t size = sizes[(id + version) % 5];
    std::string text = "m" + std::to_string(id) + "v" + std::to_string(version) + " ";
    text.resize(std::max(size, text.size()), static_cast<char>('a' + (id + version) % 26));
    return text;
}

TRecord Row(int64_t id, int version) {
    return {TValue::Integer(id), TValue::Text("n" + std::to_string(id)), TValue::Text(Memo(id, version))};
}

std::string CreateTable(const TScratchDir& dir, bool keyed) {
    const std::string path = dir.Path("t.db");
    TCreateTableOptions options;
    options.BlockSize = 2048;
    std::vector<TIndexDef> key;
    if (keyed) key.push_back(IndexDef("", "ID", {TIndexOption::ixPrimary}));
    ParadoxTableFormat().Create(path, {Field("ID", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 12),
                                       Field("Note", TFieldType::ftMemo, 20)},
                                key, options);
    return path;
}

std::optional<int64_t> PositionOfId(TTableDriver& table, int64_t id) {
    TRecord r;
    for (int64_t pos = 0; pos < table.RecordCount(); ++pos) {
        table.ReadFields(pos, {true, false, false}, r);
        if (r[0].AsInteger() == id) return pos;
    }
    return std::nullopt;
}

// Inserts the ids first, first + 2, ... (the other writer's fall in between), then gives every
// third a new value and deletes every seventh: blob space is taken, freed and taken again.
void Writer(const std::string& path, int64_t first) {
    auto table = OpenPx(path);
    for (int i = 0; i < kPerWriter; ++i) table->InsertRecord(Row(first + 2 * i, 0));
    for (int i = 0; i < kPerWriter; i += 3) table->UpdateRecord(*PositionOfId(*table, first + 2 * i), Row(first + 2 * i, 1));
    for (int i = 1; i < kPerWriter; i += 7) table->DeleteRecord(*PositionOfId(*table, first + 2 * i));
}

// Which version each id should hold, -1 when deleted.
int ExpectedVersion(int64_t id) {
    const int i = static_cast<int>(id / 2);
    if (i % 7 == 1) return -1;
    return i % 3 == 0 ? 1 : 0;
}

TEST(ParadoxConcurrent, TwoWriterProcessesKeepEveryBlobWithItsRecord) {
    for (const bool keyed : {true, false}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(keyed ? "keyed" : "unkeyed") + ", round " + std::to_string(round));
            TScratchDir dir;
            const std::string path = CreateTable(dir, keyed);
            ASSERT_EQ(RunInChildren({[&] { Writer(path, 0); }, [&] { Writer(path, 1); }}), (std::vector<int>{0, 0}));
            EXPECT_EQ(CheckReport(path), "");
            std::map<int64_t, bool> seen;
            for (const TRecord& r : AllRows(*OpenPx(path))) {
                const int64_t id = r[0].AsInteger();
                seen[id] = true;
                ASSERT_NE(ExpectedVersion(id), -1) << id << " was deleted";
                ASSERT_TRUE(r[2].AsBytes() == Memo(id, ExpectedVersion(id)))
                    << "id " << id << " holds " << r[2].AsBytes().substr(0, 12);
            }
            for (int64_t id = 0; id < 2 * kPerWriter; ++id) EXPECT_EQ(seen.count(id) > 0, ExpectedVersion(id) != -1) << id;
            if (HavePxDump()) {
                EXPECT_EQ(MaskColumn(PxDump(path), -1), MaskColumn(EngineDump(path), -1));
            }
        }
    }
}

constexpr int kLoaded = 1200;

// Inserts the ids in a shuffled order (blocks split all over a keyed table), and every fifth
// time gives an earlier record a new blob value.
void Loader(const std::string& path) {
    std::vector<int64_t> ids(kLoaded);
    for (int i = 0; i < kLoaded; ++i) ids[static_cast<size_t>(i)] = i;
    std::shuffle(ids.begin(), ids.end(), std::mt19937(11));
    auto table = OpenPx(path);
    for (size_t i = 0; i < ids.size(); ++i) {
        table->InsertRecord(Row(ids[i], 0));
        if (i % 5 == 4) table->UpdateRecord(*PositionOfId(*table, ids[i / 2]), Row(ids[i / 2], 1));
    }
}

// Walks the table again and again until it holds every record: each record read must be
// whole, and in a keyed table a walk never goes back in key order (a post that lands before
// the walk's place may show one record twice, never a torn one).
void Walker(const std::string& path, bool keyed, bool readOnly) {
    TOpenOptions options;
    options.ReadOnly = readOnly;
    auto table = ParadoxTableFormat().Open(path, options);
    TRecord r;
    for (int64_t count = 0; count < kLoaded;) {
        count = table->RecordCount();
        int64_t previous = -1;
        for (int64_t pos = 0; pos < count; ++pos) {
            table->ReadRecord(pos, r);
            const int64_t id = r[0].AsInteger();
            if (r[1].AsBytes() != "n" + std::to_string(id) || (r[2].AsBytes() != Memo(id, 0) && r[2].AsBytes() != Memo(id, 1)))
                throw std::runtime_error("record " + std::to_string(pos) + " is torn");
            if (keyed && id < previous) throw std::runtime_error("the walk went back at " + std::to_string(pos));
            previous = id;
        }
    }
}

TEST(ParadoxConcurrent, AReaderBesideAWriterReadsTheTableBetweenPosts) {
    for (const bool keyed : {true, false}) {
        for (const bool readOnly : {true, false}) {
            SCOPED_TRACE(std::string(keyed ? "keyed" : "unkeyed") + (readOnly ? ", read-only reader" : ", shared reader"));
            TScratchDir dir;
            const std::string path = CreateTable(dir, keyed);
            ASSERT_EQ(RunInChildren({[&] { Loader(path); }, [&] { Walker(path, keyed, readOnly); }}), (std::vector<int>{0, 0}));
            EXPECT_EQ(CheckReport(path), "");
        }
    }
}

}  // namespace
}  // namespace korvex::test
