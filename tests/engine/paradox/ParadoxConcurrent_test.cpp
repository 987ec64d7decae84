// Two processes writing one Paradox table at once, and a reader beside a writer: every blob
// stays with its record, and the reader sees the table as it is between posts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>

#include "ParadoxTestSupport.h"
#include "engine/EngineError.h"
#include "engine/Table.h"
#include "engine/paradox/ParadoxFormat.h"
#include "support/ChildProcesses.h"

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

// Gives the record of `id` new values; another writer's post may move it between finding it
// and posting, which the post refuses: then it is found again.
void UpdateId(TTableDriver& table, int64_t id, const TRecord& values) {
    for (int attempt = 0;; ++attempt) {
        const int64_t pos = PositionOfId(table, id).value();
        TRecord read;
        table.ReadRecord(pos, read);
        try {
            table.UpdateReadRecord(pos, read, values);
            return;
        } catch (const EDBEngineError& e) {
            if (e.ErrorCode() != kErrRecordChanged || attempt == 1000) throw;
        }
    }
}

// Inserts the ids first, first + 2, ... (the other writer's fall in between), then gives every
// third a new value and every seventh an empty one: blob space is taken, freed and taken again.
void Writer(const std::string& path, int64_t first) {
    auto table = OpenPx(path);
    for (int i = 0; i < kPerWriter; ++i) table->InsertRecord(Row(first + 2 * i, 0));
    for (int i = 0; i < kPerWriter; ++i) {
        const int64_t id = first + 2 * i;
        if (i % 7 == 1) UpdateId(*table, id, {TValue::Integer(id), TValue::Text("n" + std::to_string(id)), TValue()});
        else if (i % 3 == 0) UpdateId(*table, id, Row(id, 1));
    }
}

// Which version each id should hold, -1 for none (the memo emptied).
int ExpectedVersion(int64_t id) {
    const int i = static_cast<int>(id / 2);
    if (i % 7 == 1) return -1;
    return i % 3 == 0 ? 1 : 0;
}

TEST(ParadoxConcurrent, TwoWriterProcessesKeepEveryBlobWithItsRecord) {
    for (const bool keyed : {true, false}) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(keyed ? "keyed" : "unkeyed") + ", round " + std::to_string(round));
            TScratchDir dir;
            const std::string path = CreateTable(dir, keyed);
            ASSERT_EQ(RunInChildren({[&] { Writer(path, 0); }, [&] { Writer(path, 1); }}), (std::vector<int>{0, 0}));
            EXPECT_EQ(CheckReport(path), "");
            std::map<int64_t, bool> seen;
            for (const TRecord& r : AllRows(*OpenPx(path))) {
                const int64_t id = r[0].AsInteger();
                seen[id] = true;
                const std::string expected = ExpectedVersion(id) < 0 ? std::string() : Memo(id, ExpectedVersion(id));
                ASSERT_TRUE((r[2].IsNull() ? std::string() : r[2].AsBytes()) == expected)
                    << "id " << id << " holds " << (r[2].IsNull() ? "null" : r[2].AsBytes().substr(0, 12));
            }
            EXPECT_EQ(seen.size(), static_cast<size_t>(2 * kPerWriter));
            if (HavePxDump()) {
                EXPECT_EQ(MaskColumn(PxDump(path), -1), MaskColumn(EngineDump(path), -1));
            }
        }
    }
}

constexpr int kLoaded = 600;

// Inserts the ids in a shuffled order (blocks split all over a keyed table), and every fifth
// time gives an earlier record a new blob value.
void Loader(const std::string& path) {
    std::vector<int64_t> ids(kLoaded);
    for (int i = 0; i < kLoaded; ++i) ids[static_cast<size_t>(i)] = i;
    std::shuffle(ids.begin(), ids.end(), std::mt19937(11));
    auto table = OpenPx(path);
    for (size_t i = 0; i < ids.size(); ++i) {
        table->InsertRecord(Row(ids[i], 0));
        if (i % 5 == 4) UpdateId(*table, ids[i / 2], Row(ids[i / 2], 1));
    }
}

// Walks the table again and again until it holds every record: each record read must be
// whole (posts that land before the walk's place may show a record twice, never a torn one).
void Walker(const std::string& path, bool readOnly) {
    TOpenOptions options;
    options.ReadOnly = readOnly;
    auto table = ParadoxTableFormat().Open(path, options);
    TRecord r;
    for (int64_t count = 0; count < kLoaded;) {
        count = table->RecordCount();
        for (int64_t pos = 0; pos < count; ++pos) {
            table->ReadRecord(pos, r);
            const int64_t id = r[0].AsInteger();
            if (r[1].AsBytes() != "n" + std::to_string(id) || (r[2].AsBytes() != Memo(id, 0) && r[2].AsBytes() != Memo(id, 1)))
                throw std::runtime_error("record " + std::to_string(pos) + " is torn");
        }
    }
}

TEST(ParadoxConcurrent, AReaderBesideAWriterReadsTheTableBetweenPosts) {
    for (const bool keyed : {true, false}) {
        for (const bool readOnly : {true, false}) {
            SCOPED_TRACE(std::string(keyed ? "keyed" : "unkeyed") + (readOnly ? ", read-only reader" : ", shared reader"));
            TScratchDir dir;
            const std::string path = CreateTable(dir, keyed);
            ASSERT_EQ(RunInChildren({[&] { Loader(path); }, [&] { Walker(path, readOnly); }}), (std::vector<int>{0, 0}));
            EXPECT_EQ(CheckReport(path), "");
        }
    }
}

// A dataset on the second record of ids 10, 20, 30 while another process inserts id 5 before it
// (keyed) or deletes the first record (unkeyed): the record moves, and the dataset's edit or
// delete, which goes by position, must not land on the record that took its place.
TEST(ParadoxConcurrent, AnEditOrDeleteOfARecordAnotherProcessMovedIsRefused) {
    for (const bool keyed : {true, false}) {
        for (const bool remove : {true, false}) {
            SCOPED_TRACE(std::string(keyed ? "keyed" : "unkeyed") + (remove ? ", delete" : ", edit"));
            TScratchDir dir;
            const std::string path = CreateTable(dir, keyed);
            for (int64_t id : {10, 20, 30}) OpenPx(path)->InsertRecord(Row(id, 0));
            TTable a;
            a.SetDatabaseName(dir.Path());
            a.SetTableName("t.db");
            a.Open();
            a.Next();
            ASSERT_EQ(a.FieldByName("ID").AsString(), "20");
            if (!remove) {
                a.Edit();
                a.FieldByName("Name").SetAsString("changed");
            }
            ASSERT_EQ(RunInChildren({[&] {
                          auto other = OpenPx(path);
                          if (keyed) other->InsertRecord(Row(5, 0));
                          else other->DeleteRecord(0);
                      }}),
                      std::vector<int>{0});
            try {
                if (remove) a.Delete();
                else a.Post();
                ADD_FAILURE() << "posted at a position another record holds now";
            } catch (const EDBEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), kErrRecordChanged) << e.what();
            }
            std::map<int64_t, std::string> names;
            for (const TRecord& r : AllRows(*OpenPx(path))) names[r[0].AsInteger()] = r[1].AsBytes();
            std::map<int64_t, std::string> expected = {{10, "n10"}, {20, "n20"}, {30, "n30"}};
            if (keyed) expected[5] = "n5";
            else expected.erase(10);
            EXPECT_EQ(names, expected);
            // What the dataset shows now is what a second try changes.
            const int64_t shown = std::stoll(a.FieldByName("ID").AsString());
            a.Delete();
            expected.erase(shown);
            names.clear();
            for (const TRecord& r : AllRows(*OpenPx(path))) names[r[0].AsInteger()] = r[1].AsBytes();
            EXPECT_EQ(names, expected);
        }
    }
}

}  // namespace
}  // namespace korvex::test
