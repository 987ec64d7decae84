// Posts whose writes fail part way, in every place they can stop, and the same open going on
// afterwards: a shared open's post, or an exclusive open's Flush after the post; keyed and
// unkeyed tables, with a unique index, with a memo field. The error says whether the record
// is stored; the later posts of the open work; after the close the integrity check is clean
// and the table holds exactly the records reported stored.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ParadoxTestSupport.h"
#include "foundation/FileFaults.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxFormat.h"

namespace korvex::test {
namespace {

using O = TIndexOption;
using TModel = std::map<int64_t, std::string>;  // ID -> Name

enum class TPost { Insert, Update, Rekey, Delete };

const char* PostName(TPost post) {
    switch (post) {
        case TPost::Insert:
            return "insert";
        case TPost::Update:
            return "update";
        case TPost::Rekey:
            return "key change";
        case TPost::Delete:
            return "delete";
    }
    return "";
}

// t.db in 1 KB blocks (two data blocks): ID (Integer, the key when keyed), Name (Alpha 12),
// Amount (Number) and with `memo` Note (Memo, its values in the .mb), records ID = 2i named
// "n<i>"; the indexes ByName (unique when asked) and Amount, so a post writes two X files and
// two Y files besides the table file.
std::string CreateTable(const TScratchDir& dir, bool keyed, bool unique, bool memo, TModel& model) {
    const std::string path = dir.Path("t.db");
    TCreateTableOptions options;
    options.BlockSize = 1024;
    options.Level = 7;
    std::vector<TIndexDef> key;
    if (keyed) key.push_back(IndexDef("", "ID", {O::ixPrimary}));
    std::vector<TFieldDef> fields = {Field("ID", TFieldType::ftInteger),
                                     Field("Name", TFieldType::ftString, 12),
                                     Field("Amount", TFieldType::ftFloat)};
    if (memo) fields.push_back(Field("Note", TFieldType::ftMemo, 11));
    ParadoxTableFormat().Create(path, fields, key, options);
    auto table = OpenPx(path, true);
    for (int i = 0; i < 60; ++i) {
        TRecord r = {TValue::Integer(2 * i), TValue::Text("n" + std::to_string(i)),
                     TValue::Float(i % 9)};
        if (memo) r.push_back(TValue::Text(std::string(100, 'a')));
        table->InsertRecord(r);
        model[2 * i] = "n" + std::to_string(i);
    }
    table->AddIndex(
        IndexDef("ByName", "Name", unique ? TIndexOptions{O::ixUnique} : TIndexOptions{}));
    table->AddIndex(IndexDef("", "Amount"));
    return path;
}

int64_t PositionOfId(TTableDriver& table, int64_t id) {
    TRecord r;
    for (int64_t pos = 0; pos < table.RecordCount(); ++pos) {
        table.ReadRecord(pos, r);
        if (r[0].AsInteger() == id) return pos;
    }
    ADD_FAILURE() << "no record " << id;
    return -1;
}

TModel Records(TTableDriver& table) {
    TModel records;
    TRecord r;
    for (int64_t pos = 0; pos < table.RecordCount(); ++pos) {
        table.ReadRecord(pos, r);
        records[r[0].AsInteger()] = r[1].AsBytes();
    }
    return records;
}

// A record for a post; a memo value (a new blob) when the table has the Note field.
TRecord Row(TTableDriver& table, int64_t id, const std::string& name) {
    TRecord r = {TValue::Integer(id), TValue::Text(name), TValue::Float(0.5)};
    if (table.FieldDefs().size() > 3) r.push_back(TValue::Text(std::string(200, 'b')));
    return r;
}

// The post under test.
void Post(TTableDriver& table, TPost post) {
    switch (post) {
        case TPost::Insert:
            table.InsertRecord(Row(table, 31, "new"));
            break;
        case TPost::Update:
            table.UpdateRecord(PositionOfId(table, 40), Row(table, 40, "changed"));
            break;
        case TPost::Rekey:
            table.UpdateRecord(PositionOfId(table, 40), Row(table, 41, "changed"));
            break;
        case TPost::Delete:
            table.DeleteRecord(PositionOfId(table, 40));
            break;
    }
}

// What the post does to the records when it is stored.
void Apply(TPost post, TModel& model) {
    if (post != TPost::Insert) model.erase(40);
    if (post == TPost::Insert) model[31] = "new";
    if (post == TPost::Update) model[40] = "changed";
    if (post == TPost::Rekey) model[41] = "changed";
}

// The open reads every record, then makes one post of each kind. The insert takes the name
// the failed post wrote ("new" or "changed") when no record holds it: an entry that post may
// have left in a unique index must not refuse it.
void LaterPosts(TTableDriver& table, TModel& model, const std::string& failedName) {
    std::string name = failedName;
    for (const auto& [id, held] : model)
        if (held == failedName) name = "later";
    EXPECT_EQ(Records(table), model);
    table.UpdateRecord(PositionOfId(table, 20), Row(table, 20, "n10b"));
    model[20] = "n10b";
    table.InsertRecord(Row(table, 1001, name));
    model[1001] = name;
    table.DeleteRecord(PositionOfId(table, 60));
    model.erase(60);
    EXPECT_EQ(Records(table), model);
}

struct TFailCase {
    bool Keyed;
    bool Unique;
    bool Memo;
    bool Exclusive;
    TPost Post;
};

// Writes fail from the n-th on while the post (shared) or the Flush after it (exclusive) runs;
// "" when it went through, else the error.
std::string FailAfter(TTableDriver& table, const TFailCase& c, int64_t n) {
    TFileFaultGuard faults(WritesFailAfter(n));
    try {
        if (c.Exclusive)
            table.Flush();
        else
            Post(table, c.Post);
    } catch (const EDBEngineError& e) {
        return e.what();
    }
    return "";
}

TEST(ParadoxFailedPost, TheOpenGoesOnAndTheTableHoldsWhatWasReportedStored) {
    std::vector<TFailCase> cases;
    for (bool exclusive : {false, true})
        for (TPost post : {TPost::Insert, TPost::Update, TPost::Rekey, TPost::Delete}) {
            for (bool memo : {false, true}) {
                if (memo && exclusive) continue;  // blobs are written by the posts, not by Flush
                cases.push_back({true, false, memo, exclusive, post});
                if (post != TPost::Rekey) cases.push_back({false, false, memo, exclusive, post});
            }
            cases.push_back({true, true, false, exclusive, post});
        }
    for (const TFailCase& c : cases) {
        const std::string what = std::string(c.Keyed ? "keyed" : "unkeyed") +
                                 (c.Unique ? ", unique" : "") + (c.Memo ? ", memo" : "") +
                                 (c.Exclusive ? ", exclusive " : ", shared ") + PostName(c.Post);
        int storedReports = 0;
        bool finished = false;
        for (int64_t n = 0; !finished; ++n) {
            TScratchDir dir;
            TModel model;
            const std::string path = CreateTable(dir, c.Keyed, c.Unique, c.Memo, model);
            std::string error;
            {
                auto table = OpenPx(path, c.Exclusive);
                table->SetOrder("ByName");  // positions follow the index: kept through the failure
                if (c.Exclusive) {          // stored in the open's cache
                    Post(*table, c.Post);
                    Apply(c.Post, model);
                }
                error = FailAfter(*table, c, n);
                finished = error.empty();
                SCOPED_TRACE(what + ", writes allowed: " + std::to_string(n) + ", " + error);
                const bool stored = error.find("stored") != std::string::npos;
                storedReports += stored ? 1 : 0;
                if (!c.Exclusive && (finished || stored)) Apply(c.Post, model);
                EXPECT_NO_THROW(
                    LaterPosts(*table, model, c.Post == TPost::Insert ? "new" : "changed"));
            }
            SCOPED_TRACE(what + ", writes allowed: " + std::to_string(n) + ", " + error);
            EXPECT_EQ(CheckReport(path), "");
            EXPECT_EQ(Records(*OpenPx(path)), model);
            // pxlib, which trusts the header's record count, reads the same: checked for the
            // shared inserts, whose failures leave a header and blocks that disagree (pxlib
            // cannot read a .mb).
            if (HavePxDump() && !c.Memo && !c.Exclusive && !c.Unique && c.Post == TPost::Insert) {
                const std::string dump = PxDump(path);
                EXPECT_EQ(MaskColumn(dump, -1), MaskColumn(EngineDump(path), -1));
                if (c.Keyed) {
                    EXPECT_EQ(PxDumpThroughIndex(path), dump);
                }
            }
        }
        // A keyed shared update writes nothing after the table file: its key stays (no .px
        // change) and the X files go first.
        EXPECT_TRUE(storedReports > 0 || (c.Keyed && !c.Exclusive && c.Post == TPost::Update))
            << what;
    }
}

// Another open writes between a failed shared insert and the close of the open it failed in:
// the close must not write what it took back over the other open's post. (A block the failed
// post did write stays as a crash would leave it.)
TEST(ParadoxFailedPost, TheCloseLeavesAnotherWritersPostAlone) {
    bool finished = false;
    for (int64_t n = 0; !finished; ++n) {
        TScratchDir dir;
        TModel model;
        const std::string path = CreateTable(dir, true, false, false, model);
        auto failing = OpenPx(path);
        auto other = OpenPx(path);
        Records(*other);  // read before the failure
        const std::string error =
            FailAfter(*failing, {true, false, false, false, TPost::Insert}, n);
        finished = error.empty();
        SCOPED_TRACE("writes allowed: " + std::to_string(n) + ", " + error);
        other->InsertRecord(Row(*other, 1003, "other"));
        const std::string db = ReadAll(path);
        failing.reset();
        EXPECT_EQ(ReadAll(path), db);
        EXPECT_EQ(Records(*other).count(1003), 1u);
    }
}

}  // namespace
}  // namespace korvex::test
