// The integrity check: the shared fixtures check clean, hand-damaged copies give the line
// that names the damage, and every kind of write of ours leaves a table that checks clean.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "DBaseTestUtil.h"
#include "engine/DateUtil.h"
#include "engine/EngineError.h"
#include "engine/EngineProgress.h"
#include "engine/dbase/DBaseBytes.h"
#include "engine/dbase/DBaseCheck.h"
#include "engine/dbase/DBaseCreate.h"
#include "engine/dbase/DBaseTable.h"
#include "foundation/LittleEndian.h"

namespace korvex {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(DBaseCheck, FixturesCheckClean) {
    for (const char* name : {"infused-dbf/dbase_03.dbf", "infused-dbf/dbase_83.dbf", "infused-dbf/dbase_8b.dbf",
                             "infused-dbf/cp1251.dbf", "infused-dbf/contacts.dbf", "infused-dbf/polygon.dbf",
                             "infused-dbf/dbase_02.dbf", "DBD-XBase/rooms.dbf", "DBD-XBase/test.dbf",
                             "DBD-XBase/ndx-num.dbf", "DBD-XBase/ndx-char.dbf", "DBD-XBase/ndx-date.dbf",
                             "jdbfdriver/TEST.DBF", "php-xbase/dBaseVII.dbf",
                             "javadbf/test_delete.dbf", "javadbf/continents_no_header_record_terminator.dbf",
                             "DBFFile/vfp9_memo_bs1.dbf", "shapelib/pline.dbf"})
        EXPECT_EQ(Joined(CheckDBaseTable(test::FixturePath(name), {})), "") << name;
    const auto missingMemo = CheckDBaseTable(test::FixturePath("javadbf/dbase_7.dbf"), {});
    ASSERT_EQ(missingMemo.size(), 1u);
    EXPECT_NE(missingMemo[0].find("dbase_7.dbt"), std::string::npos) << missingMemo[0];
}

size_t GetHeaderSize(const std::string& b) { return GetLE16(b, 8); }
size_t GetRecordSize(const std::string& b) { return GetLE16(b, 10); }

// Writes `digits` right-aligned into the first memo field of record `index` (dBASE III/IV).
void PutMemoBlock(std::string& b, size_t index, const std::string& digits) {
    size_t offset = 1;
    for (size_t at = 32; b[at] != 0x0D; at += 32) {
        const size_t length = static_cast<uint8_t>(b[at + 16]);
        if (b[at + 11] == 'M') {
            const size_t start = GetHeaderSize(b) + index * GetRecordSize(b) + offset;
            b.replace(start, length, std::string(length - digits.size(), ' ') + digits);
            return;
        }
        offset += length;
    }
}

struct TDamageCase {
    const char* What;
    const char* Table;        // copied with its companions (.dbt, .MDX)
    std::function<void(std::string& dbf, std::string& companion)> Damage;
    const char* Expected;     // a part of one of the lines
};

TEST(DBaseCheck, DamagedCopiesNameTheDamage) {
    const TDamageCase cases[] = {
        {"count above the records", "infused-dbf/dbase_03.dbf", [](std::string& b, std::string&) { b[4] = 20; },
         "counts 20 records but the file holds 14"},
        {"whole records not counted", "infused-dbf/dbase_03.dbf", [](std::string& b, std::string&) { b[4] = 12; },
         "after the 12 records the header counts"},
        {"deletion flag", "DBD-XBase/test.dbf",
         [](std::string& b, std::string&) { b[GetHeaderSize(b) + 2 * GetRecordSize(b)] = 'X'; },
         "Record 3 has the deletion flag 0x58"},
        {"terminator", "DBD-XBase/test.dbf", [](std::string& b, std::string&) { b[32 + 5 * 32] = 'Q'; },
         "instead of the terminator 0x0D"},
        {"end marker", "DBD-XBase/test.dbf", [](std::string& b, std::string&) { b.back() = 'Z'; },
         "instead of the end-of-file marker 0x1A"},
        {"record length", "DBD-XBase/test.dbf",
         [](std::string& b, std::string&) { b[10] = static_cast<char>(static_cast<uint8_t>(b[10]) + 1); },
         "fields fill"},
        {"memo beyond the file", "DBD-XBase/test.dbf", [](std::string& b, std::string&) { PutMemoBlock(b, 0, "999"); },
         "Record 1, field NOTE: Memo file"},
        {"memo reference of text", "DBD-XBase/test.dbf", [](std::string& b, std::string&) { PutMemoBlock(b, 0, "abc"); },
         "Record 1, field NOTE: \"       abc\" is no memo block number"},
        {"negative memo reference", "DBD-XBase/test.dbf", [](std::string& b, std::string&) { PutMemoBlock(b, 0, "-5"); },
         "\"        -5\" is no memo block number"},
        {"memo reference past 32 bits", "DBD-XBase/test.dbf",
         [](std::string& b, std::string&) { PutMemoBlock(b, 0, "4294967295"); }, "\"4294967295\" is no memo block number"},
        {"memo file cut short", "DBD-XBase/test.dbf", [](std::string&, std::string& dbt) { dbt.resize(dbt.size() / 2); },
         "bytes but its header names block"},
        {"dBASE II cut at a record boundary", "infused-dbf/dbase_02.dbf",
         [](std::string& b, std::string&) { b.resize(521 + (GetLE16(b, 1) - 1u) * GetLE16(b, 6)); },
         "records but the file holds"},
        {"record length one short of the fields", "DBD-XBase/test.dbf",
         [](std::string& b, std::string&) { b[10] = static_cast<char>(static_cast<uint8_t>(b[10]) - 1); },
         "bytes but the fields fill"},
        {"index entry moved", "jdbfdriver/TEST.DBF",
         [](std::string&, std::string& mdx) { mdx[6 * 512 + 8] = 1; },  // TEST1's first entry now names record 1
         "Index tag TEST1: holds record 1 twice"},
        {"index entry lost", "jdbfdriver/TEST.DBF",
         [](std::string&, std::string& mdx) {
             mdx[6 * 512] = 2;                           // two entries counted
             mdx.replace(6 * 512 + 8 + 2 * 56, 4, 4, '\0');  // and the third one gone
         },
         "Index tag TEST1: lacks record 2"},
        {"index tree outside", "jdbfdriver/TEST.DBF", [](std::string&, std::string& mdx) { mdx[8 * 512] = 100; },
         "page 100 lies outside the file"},
        {"index key on no field", "jdbfdriver/TEST.DBF",
         [](std::string&, std::string& mdx) { mdx.replace(GetLE32(mdx, 544) * 512 + 24, 7, std::string("NOSUCH\0", 7)); },
         "The index tags cannot be evaluated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        test::TTempDir dir;
        const std::string path = dir.CopyFixture(c.Table);
        const std::string stem = std::string(c.Table).substr(0, std::string(c.Table).rfind('.'));
        std::string companionPath;
        for (const char* ext : {".dbt", ".MDX"})
            if (std::filesystem::exists(test::FixturePath(stem + ext))) companionPath = dir.CopyFixture(stem + ext);
        std::string dbf = test::ReadAll(path), companion = companionPath.empty() ? "" : test::ReadAll(companionPath);
        c.Damage(dbf, companion);
        test::WriteAll(path, dbf);
        if (!companionPath.empty()) test::WriteAll(companionPath, companion);
        const std::string lines = Joined(CheckDBaseTable(path, {}));
        EXPECT_NE(lines.find(c.Expected), std::string::npos) << lines;
    }
}

// Random damage to the fixture's .mdx: opening, checking and appending give EDBEngineError at
// worst (the debug build's sanitizers watch the memory), and damage the check does not see
// (bytes nobody reads) stays harmless: the table still checks clean after an append.
TEST(DBaseCheck, RandomlyDamagedIndexesFailCleanly) {
    std::mt19937 rng(42);
    const std::string original = test::ReadAll(test::FixturePath("jdbfdriver/TEST.MDX"));
    for (int round = 0; round < 150; ++round) {
        test::TTempDir dir;
        const std::string path = dir.CopyFixture("jdbfdriver/TEST.DBF");
        std::string mdx = original;
        for (int k = 0; k < 1 + round % 4; ++k) {
            const size_t at = round % 2 ? 544 + rng() % 64 : (4 + rng() % 8) * 512 + rng() % 260;  // tag table or tag pages
            mdx[at] = static_cast<char>(rng());
        }
        test::WriteAll(dir.File("TEST.MDX"), mdx);
        try {
            const bool clean = CheckDBaseTable(path, {}).empty();
            TDBaseTable table(path, {});
            table.InsertRecord({TValue::Text("fuzz"), TValue::Integer(round)});
            if (!clean) continue;
        } catch (const EDBEngineError&) {
            continue;
        }
        EXPECT_EQ(Joined(CheckDBaseTable(path, {})), "") << "round " << round;
    }
}

// Counts the progress reports and asks to stop at the first one after the start.
class TStopHook : public TEngineProgress {
public:
    void Progress(const std::string&, int64_t done, int64_t, bool& abort) override {
        ++Reports;
        abort = done > 0;
    }
    int Reports = 0;
};

TEST(DBaseCheck, OurWritesCheckCleanAndTheCheckCanBeStopped) {
    test::TTempDir dir;
    const std::string path = dir.File("notes.dbf");
    TCreateTableOptions level4;
    level4.Level = 4;
    CreateDBaseTable(path, {test::NativeField("NAME", 'C', 12), test::NativeField("QTY", 'N', 0, 6), test::NativeField("NOTE", 'M')},
                     {{"BYNAME", "NAME", {}, "", ""}, {"BYQTY", "QTY", {TIndexOption::ixDescending}, "", "QTY > 3"}}, level4);
    TOpenOptions exclusive;
    exclusive.Exclusive = true;
    const std::vector<std::pair<const char*, std::function<void(TDBaseTable&)>>> writes = {
        {"append", [](TDBaseTable& t) {
             for (int i = 0; i < 5000; ++i)
                 t.InsertRecord({TValue::Text("n" + std::to_string(i * 7919 % 5000)), TValue::Integer(i % 13),
                                 i % 3 ? TValue() : TValue::Text(std::string(static_cast<size_t>(i % 700), 'x'))});
         }},
        {"edit", [](TDBaseTable& t) { t.UpdateRecord(5, {TValue::Text("aaa"), TValue::Integer(99), TValue::Text("memo")}); }},
        {"delete", [](TDBaseTable& t) { t.DeleteRecord(7); }},
        {"add index", [](TDBaseTable& t) { t.AddIndex({"BYUPPER", "", {TIndexOption::ixExpression}, "UPPER(NAME)", ""}); }},
        {"pack", [](TDBaseTable& t) { t.Pack(); }},
        {"delete index", [](TDBaseTable& t) { t.DeleteIndex("BYQTY"); }},
        {"empty", [](TDBaseTable& t) { t.EmptyTable(); }},
    };
    for (const auto& [what, write] : writes) {
        {
            TDBaseTable table(path, exclusive);
            write(table);
        }
        EXPECT_EQ(Joined(CheckDBaseTable(path, {})), "") << "after " << what;
        if (std::string(what) == "append") {
            TStopHook hook;
            const TEngineProgressGuard guard(&hook);
            EXPECT_THROW(CheckDBaseTable(path, {}), EAbort);
            EXPECT_EQ(hook.Reports, 2);
        }
    }
}

}  // namespace
}  // namespace korvex
