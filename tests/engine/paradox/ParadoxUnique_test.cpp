// Unique secondary indexes (0x20 in the index marks of the X header, with 0x10 descending and
// 0x01 case-insensitive): no two records hold equal values in one. Inserts and updates that
// would break that are refused before anything is written, in shared and exclusive opens
// (the pending inserts of an exclusive open included); AddIndex refuses records that break it
// and leaves no file behind; the integrity check reports records that break it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "ParadoxTestSupport.h"
#include "foundation/FileFaults.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxFormat.h"

namespace korvex::test {
namespace {

constexpr size_t kMarks = 0x55;
using O = TIndexOption;

// t.db at level 7: ID (Integer, the key), Name (Alpha 12), Note (Alpha 8); one record per name,
// with the IDs 1, 2, ...; a null name is a blank one.
std::string CreatePeople(const TScratchDir& dir, const std::vector<const char*>& names, int level = 7, bool keyed = true,
                         const char* sortOrder = "ascii") {
    const std::string path = dir.Path("t.db");
    TCreateTableOptions options;
    options.Level = level;
    options.SortOrder = sortOrder;
    std::vector<TIndexDef> key;
    if (keyed) key.push_back(IndexDef("", "ID", {O::ixPrimary}));
    ParadoxTableFormat().Create(path,
                                {Field("ID", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 12),
                                 Field("Note", TFieldType::ftString, 8)},
                                key, options);
    auto table = OpenPx(path, true);
    for (size_t i = 0; i < names.size(); ++i)
        table->InsertRecord({TValue::Integer(static_cast<int64_t>(i) + 1), names[i] ? TValue::Text(names[i]) : TValue(), TValue()});
    return path;
}

TRecord Person(int id, const char* name, const char* note = "") {
    return {TValue::Integer(id), TValue::Text(name), TValue::Text(note)};
}

const TIndexDef* FindDef(const std::vector<TIndexDef>& defs, const std::string& name) {
    for (const auto& def : defs)
        if (def.Name == name) return &def;
    return nullptr;
}

std::string NameOf(TTableDriver& table, int id) {
    TRecord r;
    table.ReadRecord(*table.SeekKey({TValue::Integer(id)}), r);
    return r[1].AsBytes();
}

void ExpectKeyViolation(const std::function<void()>& post, const std::string& index, const std::string& what) {
    try {
        post();
        ADD_FAILURE() << what << ": stored";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kErrKeyViolation) << what << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find("'" + index + "'"), std::string::npos) << what << ": " << e.what();
    }
}

void ExpectPxlibReadsTheSame(const std::string& path, int wrongColumn = -1) {
    if (!HavePxDump()) return;
    EXPECT_EQ(MaskColumn(EngineDump(path), wrongColumn), MaskColumn(PxDump(path), wrongColumn));
    EXPECT_EQ(PxDumpThroughIndex(path), PxDump(path));
}

std::set<std::string> Files(const TScratchDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.insert(entry.path().filename().string());
    return names;
}

// Each case: a unique index over Name among bob, Al, cy, Dee, eve; a value another record holds
// under it, and one it takes ("BOB" is not "bob" unless the index folds case).
const struct {
    const char* Name;
    TIndexOptions Options;
    int Marks;
    const char* Taken;
    const char* Free;
} kUnique[] = {
    {"U", {O::ixUnique}, 0x20, "bob", "BOB"},
    {"UD", {O::ixUnique, O::ixDescending}, 0x30, "bob", "BOB"},
    {"UC", {O::ixUnique, O::ixCaseInsensitive}, 0x21, "BOB", "bobby"},
    {"UCD", {O::ixUnique, O::ixCaseInsensitive, O::ixDescending}, 0x31, "Cy", "Cyd"},
};

TEST(PxUnique, AddedIndexesAreMarkedAndRefuseEqualValues) {
    for (const auto& c : kUnique) {
        for (bool exclusive : {false, true}) {
            const std::string what = std::string(c.Name) + (exclusive ? " exclusive" : " shared");
            TScratchDir dir;
            const std::string path = CreatePeople(dir, {"bob", "Al", "cy", "Dee", "eve"});
            OpenPx(path, true)->AddIndex(IndexDef(c.Name, "Name", c.Options));
            const std::string x = ReadAll(dir.Path("t.xg0"));  // never a .Xnn, even over one field
            ASSERT_GT(x.size(), 0x800u) << what;
            EXPECT_EQ(static_cast<uint8_t>(x[kMarks]), c.Marks) << what;
            EXPECT_NE(x.substr(0, 0x800).find(std::string("ascii") + '\0' + c.Name + '\0'), std::string::npos) << what;
            {
                auto table = OpenPx(path, exclusive);
                ASSERT_FALSE(table->CursorProps().ReadOnly) << what << ": " << table->CursorProps().ReadOnlyReason;
                const auto defs = table->IndexDefs();
                const TIndexDef* def = FindDef(defs, c.Name);
                ASSERT_NE(def, nullptr) << what;
                EXPECT_EQ(def->Options, c.Options) << what;
                ExpectKeyViolation([&] { table->InsertRecord(Person(6, c.Taken)); }, c.Name, what + ": insert");
                ExpectKeyViolation([&] { table->UpdateRecord(*table->SeekKey({TValue::Integer(2)}), Person(2, c.Taken)); },
                                   c.Name, what + ": update");
                EXPECT_EQ(table->RecordCount(), 5) << what;
                EXPECT_EQ(NameOf(*table, 2), "Al") << what;
                // Leaving the name alone, changing its case, changing the key: the record's own
                // entry is no other record's.
                table->UpdateRecord(*table->SeekKey({TValue::Integer(2)}), Person(2, "Al", "note"));
                table->UpdateRecord(*table->SeekKey({TValue::Integer(3)}), Person(3, "CY"));
                table->UpdateRecord(*table->SeekKey({TValue::Integer(4)}), Person(40, "Dee"));
                table->InsertRecord(Person(6, c.Free));
                // In an exclusive open the entry of 6 still waits in the pending run.
                ExpectKeyViolation([&] { table->InsertRecord(Person(7, c.Free)); }, c.Name, what + ": insert again");
                EXPECT_EQ(table->RecordCount(), 6) << what;
            }
            EXPECT_EQ(CheckReport(path), "") << what;
            ExpectPxlibReadsTheSame(path);
        }
    }
}

// 3000 inserts in an exclusive open wait in the pending run of the index (far below its 4 MB):
// a value among them is found there, whatever the case, and a pending record's own entry does
// not stand in the way of an update.
TEST(PxUnique, ExclusiveInsertsFindValuesAmongPendingEntries) {
    TScratchDir dir;
    const std::string path = CreatePeople(dir, {});
    OpenPx(path, true)->AddIndex(IndexDef("Folded", "Name", {O::ixUnique, O::ixCaseInsensitive}));
    {
        auto table = OpenPx(path, true);
        char name[16];
        for (int i = 0; i < 3000; ++i) {
            std::snprintf(name, sizeof name, "n%04d", (i * 7919) % 3000);  // in no order
            table->InsertRecord(Person(i + 1, name));
        }
        ExpectKeyViolation([&] { table->InsertRecord(Person(5000, "N0500")); }, "Folded", "pending value");
        table->InsertRecord(Person(5001, "N0500x"));
        ExpectKeyViolation([&] { table->InsertRecord(Person(5002, "n0500X")); }, "Folded", "pending value just inserted");
        const int64_t pos = *table->SeekKey({TValue::Integer(8)});
        TRecord r;
        table->ReadRecord(pos, r);
        const std::string upper = "N" + r[1].AsBytes().substr(1);
        table->UpdateRecord(pos, Person(8, upper.c_str()));  // merges the run: from here on the X file answers
        ExpectKeyViolation([&] { table->InsertRecord(Person(5003, "n2999")); }, "Folded", "value in the X file");
        EXPECT_EQ(table->RecordCount(), 3001);
        EXPECT_EQ(NameOf(*table, 8), upper);
    }
    EXPECT_EQ(CheckReport(path), "");
}

// Random inserts, updates and deletes of names of up to six of a, A, b, B, c, C (some hundred
// records, several X blocks) under a descending
// case-insensitive unique index: each post is refused exactly when another record holds its
// name in upper case (as a map of the records says), in shared and exclusive opens.
TEST(PxUnique, RandomPostsAgreeWithAModel) {
    for (bool exclusive : {false, true}) {
        TScratchDir dir;
        const std::string path = CreatePeople(dir, {});
        OpenPx(path, true)->AddIndex(IndexDef("Once", "Name", {O::ixUnique, O::ixCaseInsensitive, O::ixDescending}));
        std::map<int, std::string> records;  // ID -> name
        auto taken = [&](const std::string& name, int except) {
            auto upper = [](std::string s) {
                for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                return s;
            };
            for (const auto& [id, other] : records)
                if (id != except && upper(other) == upper(name)) return true;
            return false;
        };
        std::mt19937 random(exclusive ? 7 : 11);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        {
            auto table = OpenPx(path, exclusive);
            for (int step = 0; step < 1500; ++step) {
                std::string name;
                for (int i = pick(6); i >= 0; --i) name += "aAbBcC"[pick(6)];
                const int op = pick(10);
                const int id = records.empty() || op < 5 ? 1000 + step : std::next(records.begin(), pick(static_cast<int>(records.size())))->first;
                const std::string what = "step " + std::to_string(step) + " " + std::to_string(id) + " " + name;
                if (op >= 8 && records.count(id)) {
                    table->DeleteRecord(*table->SeekKey({TValue::Integer(id)}));
                    records.erase(id);
                    continue;
                }
                const bool refused = taken(name, id);
                try {
                    if (records.count(id)) table->UpdateRecord(*table->SeekKey({TValue::Integer(id)}), Person(id, name.c_str()));
                    else table->InsertRecord(Person(id, name.c_str()));
                    EXPECT_FALSE(refused) << what << ": stored";
                    records[id] = name;
                } catch (const EDBEngineError& e) {
                    EXPECT_TRUE(refused) << what << ": " << e.what();
                    EXPECT_EQ(e.ErrorCode(), kErrKeyViolation) << what << ": " << e.what();
                }
            }
            EXPECT_EQ(table->RecordCount(), static_cast<int64_t>(records.size()));
        }
        EXPECT_EQ(CheckReport(path), "") << (exclusive ? "exclusive" : "shared");
    }
}

// ANSIINTL's upper case folds e acute to E: in a case-insensitive unique index "\xE9t\xE9" and
// "ETE" are one value, and so are "r\xE9sum\xE9" and "RESUME" while the first waits among the
// pending inserts of an exclusive open; E acute ("\xC9T\xC9") stays apart.
TEST(PxUnique, TheSortOrdersUpperCaseDecides) {
    for (bool exclusive : {false, true}) {
        TScratchDir dir;
        const std::string path = CreatePeople(dir, {"\xE9t\xE9"}, 7, true, "ANSIINTL");
        OpenPx(path, true)->AddIndex(IndexDef("Folded", "Name", {O::ixUnique, O::ixCaseInsensitive}));
        {
            auto table = OpenPx(path, exclusive);
            ExpectKeyViolation([&] { table->InsertRecord(Person(2, "ETE")); }, "Folded", "in the file");
            table->InsertRecord(Person(3, "\xC9T\xC9"));
            table->InsertRecord(Person(4, "r\xE9sum\xE9"));
            ExpectKeyViolation([&] { table->InsertRecord(Person(5, "RESUME")); }, "Folded", "just inserted");
            EXPECT_EQ(table->RecordCount(), 3);
        }
        EXPECT_EQ(CheckReport(path), "") << exclusive;
    }
}

// Writes that fail from the n-th on: a shared post's, or an exclusive open's flush after an
// insert. When the records were stored but an index could not be written (in the exclusive
// open the indexes then wait to be written anew and take no entries), the unique index still
// refuses a second record of a name, "zed" from before and "amy" from after the failure.
TEST(PxUnique, AfterAFailedIndexWriteEqualValuesAreStillRefused) {
    for (bool exclusive : {false, true}) {
        int storedReports = 0;
        bool finished = false;
        for (int64_t n = 0; !finished; ++n) {
            TScratchDir dir;
            const std::string path = CreatePeople(dir, {"bob", "Al", "cy"});
            OpenPx(path, true)->AddIndex(IndexDef("U", "Name", {O::ixUnique}));
            std::string error;
            {
                auto table = OpenPx(path, exclusive);
                if (exclusive) table->InsertRecord(Person(6, "zed"));
                TFileFaults::Plan(WritesFailAfter(n));
                try {
                    if (exclusive) table->Flush();
                    else table->InsertRecord(Person(6, "zed"));
                    finished = true;
                } catch (const EDBEngineError& e) {
                    error = e.what();
                }
                TFileFaults::Clear();
                SCOPED_TRACE((exclusive ? "exclusive, writes allowed: " : "shared, writes allowed: ") + std::to_string(n) +
                             ", " + error);
                const bool stored = finished || error.find("stored") != std::string::npos;
                storedReports += stored && !finished ? 1 : 0;
                if (stored) {  // else the table file could not be written: closed at once
                    ExpectKeyViolation([&] { table->InsertRecord(Person(7, "zed")); }, "U", "a second zed");
                    table->InsertRecord(Person(10, "amy"));
                    ExpectKeyViolation([&] { table->InsertRecord(Person(11, "amy")); }, "U", "a second amy");
                    EXPECT_EQ(table->RecordCount(), 5);
                }
            }
            EXPECT_EQ(CheckReport(path), "") << n;
        }
        EXPECT_GT(storedReports, 0) << exclusive;
    }
}

// An X file from before a delete (as a program that does not keep the index leaves it) holds
// "Al" for a record that is gone: the records decide, so "Al" goes in again, "bob" does not.
TEST(PxUnique, EntriesOfGoneRecordsDoNotRefuse) {
    for (bool exclusive : {false, true}) {
        TScratchDir dir;
        const std::string path = CreatePeople(dir, {"bob", "Al", "cy"});
        OpenPx(path, true)->AddIndex(IndexDef("U", "Name", {O::ixUnique}));
        const std::string x = ReadAll(dir.Path("t.xg0")), y = ReadAll(dir.Path("t.yg0"));
        {
            auto table = OpenPx(path, true);
            table->DeleteRecord(*table->SeekKey({TValue::Integer(2)}));
        }
        WriteAll(dir.Path("t.xg0"), x);
        WriteAll(dir.Path("t.yg0"), y);
        const std::string stale = CheckReport(path);
        EXPECT_NE(stale.find("1 entries refer to no record of the table"), std::string::npos) << stale;
        {
            auto table = OpenPx(path, exclusive);
            table->InsertRecord(Person(4, "Al"));
            ExpectKeyViolation([&] { table->InsertRecord(Person(5, "bob")); }, "U", "bob");
            EXPECT_EQ(table->RecordCount(), 3);
        }
        EXPECT_EQ(CheckReport(path), stale) << exclusive;  // the entry left behind, nothing more
    }
}

// AddIndex over records that hold equal values refuses with a key violation and leaves the
// folder as it was; the level and the key of the table come first.
TEST(PxUnique, AddIndexRefusesRecordsWithEqualValues) {
    const struct {
        const char* Why;
        std::vector<const char*> Names;
        const char* Fields;
        TIndexOptions Options;
        int Level;
        bool Keyed;
        uint16_t Code;  // 0: added
    } cases[] = {
        {"equal names", {"bob", "Al", "bob"}, "Name", {O::ixUnique}, 7, true, kErrKeyViolation},
        {"equal in upper case", {"bob", "Al", "BOB"}, "Name", {O::ixUnique, O::ixCaseInsensitive}, 7, true, kErrKeyViolation},
        {"descending", {"bob", "bob"}, "Name", {O::ixUnique, O::ixDescending}, 7, true, kErrKeyViolation},
        {"a blank name is a value", {nullptr, "Al", nullptr}, "Name", {O::ixUnique}, 7, true, kErrKeyViolation},
        {"equal names, all notes blank", {"bob", "bob"}, "Name;Note", {O::ixUnique}, 7, true, kErrKeyViolation},
        {"equal notes, names apart", {"bob", "Al"}, "Note;Name", {O::ixUnique}, 7, true, 0},
        {"case apart in a case-sensitive index", {"bob", "BOB"}, "Name", {O::ixUnique}, 7, true, 0},
        {"one blank name", {nullptr, "Al"}, "Name", {O::ixUnique}, 7, true, 0},
        {"a level 5 table", {"bob"}, "Name", {O::ixUnique}, 5, true, kErrNotSupported},
        {"an unkeyed table", {"bob"}, "Name", {O::ixUnique}, 7, false, kErrInvalidRequest},
    };
    for (const auto& c : cases) {
        TScratchDir dir;
        const std::string path = CreatePeople(dir, c.Names, c.Level, c.Keyed);
        auto table = OpenPx(path, true);
        const std::set<std::string> before = Files(dir);
        const size_t indexes = table->IndexDefs().size();
        try {
            table->AddIndex(IndexDef("Once", c.Fields, c.Options));
            EXPECT_EQ(c.Code, 0) << c.Why << ": added";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code) << c.Why << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("'Once'"), std::string::npos) << c.Why << ": " << e.what();
            EXPECT_EQ(Files(dir), before) << c.Why;
            EXPECT_EQ(table->IndexDefs().size(), indexes) << c.Why;
        }
        table.reset();
        EXPECT_EQ(CheckReport(path), "") << c.Why;
    }
}

// Pack and empty write the index anew: the mark stays, and so does the rule.
TEST(PxUnique, PackAndEmptyKeepTheMark) {
    TScratchDir dir;
    const std::string path = CreatePeople(dir, {"bob", "Al", "cy"});
    auto table = OpenPx(path, true);
    table->AddIndex(IndexDef("U", "Name", {O::ixUnique, O::ixDescending}));
    table->DeleteRecord(*table->SeekKey({TValue::Integer(2)}));
    table->Pack();
    EXPECT_EQ(static_cast<uint8_t>(ReadAll(dir.Path("t.xg0"))[kMarks]), 0x30);
    ExpectKeyViolation([&] { table->InsertRecord(Person(4, "cy")); }, "U", "after pack");
    table->EmptyTable();
    EXPECT_EQ(static_cast<uint8_t>(ReadAll(dir.Path("t.xg0"))[kMarks]), 0x30);
    table->InsertRecord(Person(4, "cy"));
    ExpectKeyViolation([&] { table->InsertRecord(Person(5, "cy")); }, "U", "after empty");
    table.reset();
    EXPECT_EQ(CheckReport(path), "");
}

// Indexes of other programs marked unique by hand. TypSammlung's X02 (over "Numerisch": 40, 23,
// 1.34, 0 and -40; not maintained, so the records are compared) holds no equal values;
// AREACODES' "ste" holds many, which the check reports and which refuse more of the same.
TEST(PxUnique, FixturesMarkedUniqueByHand) {
    {
        TScratchDir dir;
        const std::string path = CopyFixture("pxlib/TypSammlung.DB", dir);
        std::string x = ReadAll(dir.Path("TypSammlung.X02"));
        x[kMarks] = 0x20;
        WriteAll(dir.Path("TypSammlung.X02"), x);
        {
            auto table = OpenPx(path);
            ASSERT_FALSE(table->CursorProps().ReadOnly) << table->CursorProps().ReadOnlyReason;
            const auto defs = table->IndexDefs();
            const TIndexDef* def = FindDef(defs, "Numerisch");
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(def->Options, (TIndexOptions{O::ixUnique, O::ixNonMaintained}));
            TRecord r(table->FieldDefs().size());
            r[0] = TValue::Text("Neu");
            r[1] = TValue::Float(23);
            ExpectKeyViolation([&] { table->InsertRecord(r); }, "Numerisch", "TypSammlung 23");
            r[1] = TValue::Float(24);
            table->InsertRecord(r);
            EXPECT_EQ(table->RecordCount(), 6);
        }
        EXPECT_EQ(CheckReport(path), "");
        ExpectPxlibReadsTheSame(path, 5);  // pxlib 0.6.8 misreads the BCD column
    }
    {
        TScratchDir dir;
        const std::string path = CopyFixture("paradoxdriver/AREACODES.DB", dir);
        std::string x = ReadAll(dir.Path("AREACODES.XG0"));
        x[kMarks] = 0x21;
        WriteAll(dir.Path("AREACODES.XG0"), x);
        const std::string report = CheckReport(path);
        EXPECT_NE(report.find("AREACODES.XG0: "), std::string::npos) << report;
        EXPECT_NE(report.find("records hold the values of another record in this unique index"), std::string::npos) << report;
        auto table = OpenPx(path);
        ASSERT_FALSE(table->CursorProps().ReadOnly) << table->CursorProps().ReadOnlyReason;
        const auto defs = table->IndexDefs();
        const TIndexDef* ste = FindDef(defs, "ste");
        ASSERT_NE(ste, nullptr);
        EXPECT_EQ(ste->Options, (TIndexOptions{O::ixUnique, O::ixCaseInsensitive}));
        TRecord r(table->FieldDefs().size());
        r[0] = TValue::Text("000");
        r[1] = TValue::Text("al");
        ExpectKeyViolation([&] { table->InsertRecord(r); }, "ste", "AREACODES al");
        EXPECT_EQ(table->RecordCount(), 370);
    }
}

}  // namespace
}  // namespace korvex::test
