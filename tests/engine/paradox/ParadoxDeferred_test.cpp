// Inserts into a keyed table opened exclusively wait apart from the data blocks until anything
// else reads or changes the table. What is written and read must be what inserting them one by
// one gives: positions, key violations, serials, blobs, the .px and every secondary index.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include "ParadoxTestSupport.h"
#include "foundation/FileFaults.h"
#include "engine/EngineError.h"
#include "engine/EngineProgress.h"
#include "engine/paradox/ParadoxFile.h"
#include "engine/paradox/ParadoxFormat.h"
#include "engine/paradox/ParadoxHeader.h"
#include "foundation/Errors.h"
#include "foundation/FileUtil.h"

namespace korvex::test {
namespace {

struct TKeyKind {
    const char* Name;
    bool Alpha;             // an Alpha key (else Long)
    const char* SortOrder;  // of the table
};

// Keys as values: Long, or Alpha text whose order under a weighted sort order is not the
// bytes' (mixed case, accents), made unique by the number.
TValue KeyValue(const TKeyKind& kind, int n) {
    if (!kind.Alpha) return TValue::Integer(n);
    static const char* stems[] = {"M\xFCller", "muller", "Stra\xDF" "e", "strasse", "\xC9tienne", "etienne", "Zoe", "zo\xEB"};
    char digits[16];
    std::snprintf(digits, sizeof digits, "%07d", n);
    return TValue::Text(std::string(stems[n % 8]) + " " + digits);
}

// Key, Name, Amount in 1 KB blocks, with a case-insensitive index on Name, a descending one on
// Amount and Name, and a single-field one on Amount.
std::string CreateTable(const std::string& path, const TKeyKind& kind, const std::vector<TFieldDef>& more = {}) {
    TCreateTableOptions options;
    options.BlockSize = 1024;
    options.SortOrder = kind.SortOrder;
    std::vector<TFieldDef> fields = {Field("Key", kind.Alpha ? TFieldType::ftString : TFieldType::ftInteger, 16),
                                     Field("Name", TFieldType::ftString, 12), Field("Amount", TFieldType::ftInteger)};
    fields.insert(fields.end(), more.begin(), more.end());
    ParadoxTableFormat().Create(path, fields, {IndexDef("", "Key", {TIndexOption::ixPrimary, TIndexOption::ixUnique})}, options);
    auto table = OpenPx(path, true);
    table->AddIndex(IndexDef("NameCI", "Name", {TIndexOption::ixCaseInsensitive}));
    table->AddIndex(IndexDef("AmountDown", "Amount;Name", {TIndexOption::ixDescending}));
    table->AddIndex(IndexDef("", "Amount"));
    return path;
}

TRecord Row(const TKeyKind& kind, int n) {
    const char* names[] = {"anna", "Anna", "BERT", "bert", "Carl", "dora"};
    return {KeyValue(kind, n), TValue::Text(std::string(names[n % 6]) + std::to_string(n % 7)), TValue::Integer(n % 97)};
}

std::string KeyText(const TValue& key) { return key.Kind() == TValueKind::Integer ? std::to_string(key.AsInteger()) : key.AsBytes(); }

// The table as written: sound by the integrity check, ordered by its single-field index, and
// for Long keys read alike by pxlib through the .px and the data blocks.
void ExpectSoundOnDisk(const std::string& path, const TKeyKind& kind, int64_t count) {
    EXPECT_EQ(CheckReport(path), "");
    auto table = OpenPx(path);
    ASSERT_EQ(table->RecordCount(), count);
    table->SetOrder("Amount");
    TRecord previous, r;
    for (int64_t pos = 0; pos < count; ++pos, previous = r) {
        table->ReadRecord(pos, r);
        if (pos > 0) {
            ASSERT_LE(previous[2].AsInteger(), r[2].AsInteger()) << pos;
        }
    }
    if (kind.Alpha || !HavePxDump()) return;
    EXPECT_EQ(MaskColumn(PxDump(path), -1), MaskColumn(EngineDump(path), -1));
    TPxFile px(CompanionPath(path, ".px"), TPxFile::TMode::ReadOnly);
    if (ReadPxHeader(px).Raw[pxh::kIndexLevels] <= 2) {
        EXPECT_EQ(PxDumpThroughIndex(path), PxDump(path));
    }
}

const TKeyKind kKinds[] = {{"Long", false, "ascii"}, {"AlphaAnsiIntl", true, "ANSIINTL"}, {"AlphaAscii", true, "ascii"}};

// Each insert's position is where the record is once the waiting records are settled, among
// the records there then; both ways of settling (one by one into a table many times larger, or
// the table written anew) and keys of every kind.
TEST(ParadoxDeferred, RandomInsertsLandAtThePositionTheyReturned) {
    const struct {
        int Existing;  // records in the table before (even numbers)
        int Inserted;  // inserted in random order (odd numbers)
    } sizes[] = {{0, 5000}, {6000, 300}, {300, 6000}};
    for (const TKeyKind& kind : kKinds) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(kind.Name) + " " + std::to_string(size.Existing) + "+" + std::to_string(size.Inserted));
            TScratchDir dir;
            const std::string path = CreateTable(dir.Path("t.db"), kind);
            std::vector<int> numbers;
            {
                auto table = OpenPx(path, true);
                for (int i = 0; i < size.Existing; ++i) table->InsertRecord(Row(kind, 2 * i));
            }
            for (int i = 0; i < size.Inserted; ++i) numbers.push_back(2 * i + 1);
            std::shuffle(numbers.begin(), numbers.end(), std::mt19937(5));
            auto table = OpenPx(path, true);
            std::vector<int64_t> returned;
            for (int n : numbers) returned.push_back(table->InsertRecord(Row(kind, n)));
            const auto rows = AllRows(*table);
            ASSERT_EQ(rows.size(), static_cast<size_t>(size.Existing + size.Inserted));
            // Where each record ended, then how many of the records there at its insert lie before it.
            std::map<std::string, int64_t> finalAt;
            for (size_t i = 0; i < rows.size(); ++i) finalAt[KeyText(rows[i][0])] = static_cast<int64_t>(i);
            ASSERT_EQ(finalAt.size(), rows.size());
            std::set<int64_t> present;
            for (int i = 0; i < size.Existing; ++i) present.insert(finalAt.at(KeyText(KeyValue(kind, 2 * i))));
            for (size_t i = 0; i < numbers.size(); ++i) {
                const auto at = finalAt.find(KeyText(KeyValue(kind, numbers[i])));
                ASSERT_NE(at, finalAt.end()) << numbers[i];
                const int64_t before = std::distance(present.begin(), present.lower_bound(at->second));
                ASSERT_EQ(returned[i], before) << "insert " << i;
                present.insert(at->second);
            }
            for (size_t i = 1; !kind.Alpha && i < rows.size(); ++i) ASSERT_LT(rows[i - 1][0].AsInteger(), rows[i][0].AsInteger()) << i;
            table.reset();
            ExpectSoundOnDisk(path, kind, size.Existing + size.Inserted);
        }
    }
}

TEST(ParadoxDeferred, DuplicateKeysAreRefusedAgainstWaitingRecordsAndTheFile) {
    TScratchDir dir;
    const TKeyKind kind = kKinds[0];
    const std::string path = CreateTable(dir.Path("t.db"), kind, {Field("Note", TFieldType::ftMemo, 11)});
    auto row = [&](int n, size_t note) {
        TRecord r = Row(kind, n);
        r.push_back(TValue::Text(std::string(note, 'x')));
        return r;
    };
    {
        auto table = OpenPx(path, true);
        table->InsertRecord(row(10, 3));
        table->InsertRecord(row(20, 3));
    }
    auto table = OpenPx(path, true);
    EXPECT_EQ(table->InsertRecord(row(15, 3)), 1);
    const auto mbSize = std::filesystem::file_size(CompanionPath(path, ".mb"));
    for (int n : {15, 20, 10}) {
        try {
            table->InsertRecord(row(n, 5000));
            ADD_FAILURE() << n << " went in twice";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), kErrKeyViolation) << n;
        }
    }
    EXPECT_EQ(std::filesystem::file_size(CompanionPath(path, ".mb")), mbSize) << "no blob stored for a refused record";
    EXPECT_EQ(table->InsertRecord(row(5, 3)), 0);
    std::vector<int64_t> keys;
    for (const auto& r : AllRows(*table)) keys.push_back(r[0].AsInteger());
    EXPECT_EQ(keys, (std::vector<int64_t>{5, 10, 15, 20}));
    table.reset();
    EXPECT_EQ(CheckReport(path), "");
}

// Reads, updates (keys too) and deletes between bursts of inserts settle what waits, one by one
// for short bursts, by writing the table anew for long ones; a model of the table follows.
TEST(ParadoxDeferred, ReadsAndChangesBetweenInsertsSeeEveryInsert) {
    const struct {
        int Burst, Rounds;
    } cases[] = {{3, 150}, {5000, 3}};
    const TKeyKind kind = kKinds[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Burst);
        TScratchDir dir;
        const std::string path = CreateTable(dir.Path("t.db"), kind);
        std::map<int64_t, TRecord> model;
        std::mt19937 rng(c.Burst);
        auto table = OpenPx(path, true);
        auto positionOf = [&](int64_t key) { return static_cast<int64_t>(std::distance(model.begin(), model.find(key))); };
        for (int round = 0; round < c.Rounds; ++round) {
            for (int i = 0; i < c.Burst; ++i) {
                const int n = static_cast<int>(rng() % 1000000);
                if (model.count(n)) continue;
                model[n] = Row(kind, n);
                ASSERT_EQ(table->InsertRecord(model[n]), positionOf(n));
            }
            TRecord r;
            const int64_t pos = static_cast<int64_t>(rng() % model.size());
            table->ReadRecord(pos, r);
            const auto at = std::next(model.begin(), pos);
            ASSERT_EQ(r[0].AsInteger(), at->first);
            r[1] = TValue::Text("changed");
            const bool moves = round % 2 == 1 && !model.count(at->first + 1);
            if (moves) r[0] = TValue::Integer(at->first + 1);
            model.erase(at);
            model[r[0].AsInteger()] = r;
            ASSERT_EQ(table->UpdateRecord(pos, r), positionOf(r[0].AsInteger()));
            const int64_t gone = static_cast<int64_t>(rng() % model.size());
            table->DeleteRecord(gone);
            model.erase(std::next(model.begin(), gone));
        }
        const auto rows = AllRows(*table);
        ASSERT_EQ(rows.size(), model.size());
        size_t i = 0;
        for (const auto& [key, row] : model) ASSERT_EQ(rows[i++], row) << key;
        table.reset();
        ExpectSoundOnDisk(path, kind, static_cast<int64_t>(model.size()));
    }
}

// Serials are given in the order of the inserts, blobs are stored with the waiting record and
// read back once it is settled, by either way of settling.
TEST(ParadoxDeferred, SerialsAndBlobsOfWaitingRecords) {
    TScratchDir dir;
    const TKeyKind kind = kKinds[0];
    const std::string path =
        CreateTable(dir.Path("t.db"), kind, {Field("Serial", TFieldType::ftAutoInc), Field("Note", TFieldType::ftMemo, 11)});
    auto note = [](int n) { return n % 5 == 0 ? std::string(2500 + n % 300, static_cast<char>('a' + n % 26)) : "n" + std::to_string(n); };
    std::vector<int> numbers(5100);
    std::iota(numbers.begin(), numbers.end(), 0);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(3));
    std::map<int64_t, int64_t> serialOf;
    {
        auto table = OpenPx(path, true);
        for (size_t i = 0; i < numbers.size(); ++i) {
            if (i == 5000) {
                ASSERT_EQ(table->RecordCount(), 5000);  // written anew; the last 100 go in one by one
            }
            TRecord r = Row(kind, numbers[i]);
            r.push_back(TValue());
            r.push_back(TValue::Text(note(numbers[i])));
            table->InsertRecord(r);
            serialOf[numbers[i]] = static_cast<int64_t>(i) + 1;
        }
    }
    EXPECT_EQ(CheckReport(path), "");
    auto table = OpenPx(path);
    const auto rows = AllRows(*table);
    ASSERT_EQ(rows.size(), numbers.size());
    for (const auto& r : rows) {
        const int n = static_cast<int>(r[0].AsInteger());
        ASSERT_EQ(r[3].AsInteger(), serialOf.at(n)) << n;
        ASSERT_EQ(r[4].AsBytes(), note(n)) << n;
    }
}

class TAbortAt : public TEngineProgress {
public:
    void Progress(const std::string& what, int64_t done, int64_t, bool& abort) override {
        What = what;
        abort = done >= 1000;
    }
    std::string What;
};

// An abort or a failed write while the waiting records are merged into a new table file leaves
// the table file as it was and no file behind; the waiting records are lost, as a write
// cache's changes are.
TEST(ParadoxDeferred, AnAbortWhileSettlingLeavesTheTableFileAsItWas) {
    TScratchDir dir;
    const TKeyKind kind = kKinds[0];
    const std::string path = CreateTable(dir.Path("t.db"), kind);
    {
        auto table = OpenPx(path, true);
        for (int i = 0; i < 100; ++i) table->InsertRecord(Row(kind, 2 * i));
    }
    const std::string before = ReadAll(path);
    const auto files = Folder(dir);
    auto table = OpenPx(path, true);
    for (int i = 0; i < 5000; ++i) table->InsertRecord(Row(kind, 2 * (4999 - i) + 1));
    {
        TAbortAt hook;
        TEngineProgressGuard guard(&hook);
        EXPECT_THROW(table->Flush(), EAbort);
        EXPECT_EQ(hook.What, "Inserting into t.db");
    }
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(Folder(dir), files);
    EXPECT_EQ(table->RecordCount(), 100);
    for (int64_t writes : {0, 1}) {  // the new file's blocks, its header
        for (int i = 0; i < 5000; ++i) table->InsertRecord(Row(kind, 2 * i + 1));
        TFileFaults::Plan(WritesFailAfter(writes));
        EXPECT_THROW(table->Flush(), EDBEngineError) << writes;
        TFileFaults::Clear();
        EXPECT_EQ(ReadAll(path), before) << writes;
        EXPECT_EQ(Folder(dir), files) << writes;
        EXPECT_EQ(table->RecordCount(), 100) << writes;
    }
    table->InsertRecord(Row(kind, 7));
    table.reset();
    ExpectSoundOnDisk(path, kind, 101);
}

// A protected table written anew when its waiting records settle is scrambled under its key
// like every other write of it, and sound.
TEST(ParadoxDeferred, AProtectedTableWrittenAnewStaysProtected) {
    TScratchDir dir;
    const std::string path = dir.Path("vault.db");
    TCreateTableOptions create;
    create.Password = "s3cret";
    create.BlockSize = 1024;
    ParadoxTableFormat().Create(path, {Field("Id", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 20)},
                                {IndexDef("", "Id", {TIndexOption::ixPrimary, TIndexOption::ixUnique}), IndexDef("Name", "Name")}, create);
    TOpenOptions options;
    options.Exclusive = true;
    options.Passwords = {"s3cret"};
    {
        auto table = ParadoxTableFormat().Open(path, options);
        for (int i = 0; i < 5000; ++i) table->InsertRecord({TValue::Integer((i * 7919) % 5000), TValue::Text("Name " + std::to_string(i))});
    }
    options.Exclusive = false;
    std::string report;
    for (const auto& line : ParadoxTableFormat().Check(path, options)) report += line + "\n";
    EXPECT_EQ(report, "");
    EXPECT_EQ(ReadAll(path).find("Name 1"), std::string::npos) << "a name in clear";
    auto table = ParadoxTableFormat().Open(path, options);
    ASSERT_EQ(table->RecordCount(), 5000);
    TRecord r;
    table->ReadRecord(4321, r);
    EXPECT_EQ(r[0].AsInteger(), 4321);
}

// Other programs see a shared open's insert at once; an exclusive open's, once it is settled.
TEST(ParadoxDeferred, ASharedOpenWritesEveryInsertAtOnce) {
    TScratchDir dir;
    const TKeyKind kind = kKinds[0];
    const std::string path = CreateTable(dir.Path("t.db"), kind);
    auto writer = OpenPx(path);
    writer->InsertRecord(Row(kind, 1));
    EXPECT_EQ(OpenPx(path)->RecordCount(), 1);
    writer.reset();
    auto exclusive = OpenPx(path, true);
    exclusive->InsertRecord(Row(kind, 2));
    EXPECT_EQ(ReadPxHeader(TPxFile(path, TPxFile::TMode::ReadOnly)).NumRecords(), 1u) << "waits apart";
    EXPECT_EQ(exclusive->RecordCount(), 2);
    exclusive->Flush();
    EXPECT_EQ(ReadPxHeader(TPxFile(path, TPxFile::TMode::ReadOnly)).NumRecords(), 2u);
}

}  // namespace
}  // namespace korvex::test
