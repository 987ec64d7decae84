// Two processes writing one dBASE table at once: each memo stays with its record, and an edit
// of a record another writer changed meanwhile is refused instead of overwriting that change.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "DBaseTestUtil.h"
#include "engine/EngineError.h"
#include "engine/Table.h"
#include "engine/dbase/DBaseCreate.h"
#include "engine/dbase/DBaseFormat.h"
#include "engine/dbase/DBaseTable.h"
#include "support/ChildProcesses.h"

namespace korvex {
namespace {

constexpr int kPerWriter = 120;

std::string Memo(int64_t key, bool again) {
    const size_t filler = static_cast<size_t>(key * (again ? 53 : 37) % (again ? 2500 : 1500));
    return "memo of " + std::to_string(key) + (again ? " again " : " ") + std::string(filler, static_cast<char>('a' + key % 26));
}

// A row of any table with a key field (the first character or numeric one) and memo fields.
TRecord Row(const std::vector<TFieldDef>& defs, int64_t key, bool again) {
    TRecord r(defs.size());
    bool keyed = false;
    for (size_t i = 0; i < defs.size(); ++i) {
        const TFieldType t = defs[i].DataType;
        if (t == TFieldType::ftMemo) r[i] = TValue::Text(Memo(key, again));
        else if (!keyed && t == TFieldType::ftString) r[i] = TValue::Text(std::to_string(key));
        else if (!keyed && (t == TFieldType::ftInteger || t == TFieldType::ftFloat)) r[i] = TValue::Integer(key);
        else continue;
        keyed = keyed || t != TFieldType::ftMemo;
    }
    return r;
}

int64_t KeyOf(const std::vector<TFieldDef>& defs, const TRecord& r) {
    for (size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].DataType == TFieldType::ftString) return std::stoll(r[i].AsBytes());
        if (defs[i].DataType == TFieldType::ftInteger || defs[i].DataType == TFieldType::ftFloat)
            return r[i].Kind() == TValueKind::Float ? static_cast<int64_t>(r[i].AsFloat()) : r[i].AsInteger();
    }
    return -1;
}

// Appends its keys, then gives every one of its records a longer memo.
void Writer(const std::string& path, int64_t firstKey) {
    TDBaseTable table(path, {});
    std::vector<int64_t> positions;
    for (int i = 0; i < kPerWriter; ++i) positions.push_back(table.InsertRecord(Row(table.FieldDefs(), firstKey + i, false)));
    for (int i = 0; i < kPerWriter; i += 2) table.UpdateRecord(positions[static_cast<size_t>(i)], Row(table.FieldDefs(), firstKey + i, true));
}

// python3-dbfread's view: every record's key and the start of its memo.
std::string DbfreadView(const std::string& path) {
    const std::string cmd = "/usr/bin/python3 -c \"import dbfread,sys\nfor r in dbfread.DBF(sys.argv[1], char_decode_errors='replace'):\n"
                            " v=list(r.values()); m=[x for x in v if isinstance(x,str) and x.startswith('memo of')]\n"
                            " print(m[0].split(' ')[2] if m else '-')\" " + path + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
    std::string out;
    char buf[4096];
    for (size_t n; pipe && (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, n);
    return out;
}

struct TMemoCase {
    const char* Name;
    std::function<std::string(const test::TTempDir&)> Make;
};

std::vector<TMemoCase> MemoCases() {
    const auto created = [](int level) {
        return [level](const test::TTempDir& dir) {
            TCreateTableOptions o;
            o.Level = level;
            const std::string path = dir.File("t.dbf");
            CreateDBaseTable(path, {test::NativeField("ID", 'N', 10), test::NativeField("NOTE", 'M')}, {}, o);
            return path;
        };
    };
    return {
        {"dBASE III .dbt", created(3)},
        {"dBASE IV .dbt", created(4)},
        {"FoxPro .fpt", [](const test::TTempDir& dir) {
             dir.CopyFixture("infused-dbf/contacts.FPT");  // without its .cdx, which this engine does not keep
             return dir.CopyFixture("infused-dbf/contacts.dbf");
         }},
    };
}

TEST(DBaseConcurrent, TwoWriterProcessesKeepEveryMemoWithItsRecord) {
    const bool haveDbfread = std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") == 0;
    for (const auto& c : MemoCases()) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(c.Name) + ", round " + std::to_string(round));
            test::TTempDir dir;
            const std::string path = c.Make(dir);
            const int64_t before = TDBaseTable(path, {}).RecordCount();
            const auto status = test::RunInChildren({[&] { Writer(path, 1000); }, [&] { Writer(path, 2000); }});
            ASSERT_EQ(status, (std::vector<int>{0, 0}));
            TDBaseTable table(path, {});
            ASSERT_EQ(table.RecordCount(), before + 2 * kPerWriter);
            std::map<int64_t, int> seen;
            TRecord r;
            for (int64_t pos = before; pos < table.RecordCount(); ++pos) {
                table.ReadRecord(pos, r);
                const int64_t key = KeyOf(table.FieldDefs(), r);
                ++seen[key];
                const bool again = (key % 1000) % 2 == 0;
                for (size_t i = 0; i < r.size(); ++i) {
                    if (table.FieldDefs()[i].DataType != TFieldType::ftMemo) continue;
                    ASSERT_TRUE(r[i].AsBytes() == Memo(key, again))
                        << "record " << pos << " of key " << key << " holds " << r[i].AsBytes().substr(0, 16);
                }
            }
            EXPECT_EQ(seen.size(), static_cast<size_t>(2 * kPerWriter));
            EXPECT_EQ(DBaseTableFormat().Check(path, {}), std::vector<std::string>{});
            if (haveDbfread) {
                const std::string view = DbfreadView(path);
                for (const auto& [key, count] : seen) EXPECT_NE(view.find(std::to_string(key) + "\n"), std::string::npos) << key;
            }
        }
    }
}

// Another writer's change to the second record: a new name and memo, or its deletion.
void ChangeSecondRecord(const std::string& dir, bool remove) {
    TTable t;
    t.SetDatabaseName(dir);
    t.SetTableName("t.dbf");
    t.Open();
    t.Next();
    if (remove) {
        t.Delete();
    } else {
        t.Edit();
        t.FieldByName("NAME").SetAsString("from B");
        t.FieldByName("NOTES").SetAsString("memo from B");
        t.Post();
    }
    t.Close();
}

TEST(DBaseConcurrent, AnEditOfARecordChangedElsewhereIsRefusedAndShowsItsValues) {
    struct TCase {
        const char* Name;
        bool OtherProcess;
        bool Remove;
    };
    const TCase cases[] = {{"a second table in this process edits", false, false},
                           {"another process edits", true, false},
                           {"another process deletes", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        test::TTempDir dir;
        const std::string path = dir.File("t.dbf");
        CreateDBaseTable(path, {test::NativeField("NAME", 'C', 10), test::NativeField("NOTES", 'M')}, {}, {});
        {
            TDBaseTable t(path, {});
            for (const char* name : {"a", "b", "c"}) t.InsertRecord({TValue::Text(name), TValue::Text(std::string("memo ") + name)});
        }
        const std::string folder = std::filesystem::path(path).parent_path().string();
        TTable a, watcher;
        for (TTable* t : {&a, &watcher}) {
            t->SetDatabaseName(folder);
            t->SetTableName("t.dbf");
            t->Open();
            t->Next();
            ASSERT_EQ(t->FieldByName("NAME").AsString(), "b");
        }
        a.Edit();
        a.FieldByName("NAME").SetAsString("from A");
        if (c.OtherProcess) ASSERT_EQ(test::RunInChildren({[&] { ChangeSecondRecord(folder, c.Remove); }}), std::vector<int>{0});
        else ChangeSecondRecord(folder, c.Remove);
        try {
            a.Post();
            ADD_FAILURE() << "the stale edit was posted";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), kErrRecordChanged) << e.what();
        }
        EXPECT_EQ(a.State(), TDataSetState::dsBrowse);
        watcher.Refresh();
        for (TTable* t : {&a, &watcher}) {  // both show the table as the other writer left it
            EXPECT_EQ(t->RecordCount(), c.Remove ? 2 : 3);
            EXPECT_EQ(t->FieldByName("NAME").AsString(), c.Remove ? "a" : "from B");  // a deleted record gives way to the first
            EXPECT_EQ(t->FieldByName("NOTES").AsString(), c.Remove ? "memo a" : "memo from B");
        }
        a.Edit();  // from the current values the edit goes through
        a.FieldByName("NAME").SetAsString("from A");
        a.Post();
        watcher.Refresh();
        EXPECT_EQ(watcher.FieldByName("NAME").AsString(), "from A");
    }
}

}  // namespace
}  // namespace korvex
