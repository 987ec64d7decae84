// The integrity check of Paradox tables: every shared fixture checks clean, hand-damaged
// copies each give the problem put into them, and the check stays clean after every kind of
// write the engine makes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "ParadoxTestSupport.h"
#include "foundation/LittleEndian.h"
#include "engine/EngineError.h"
#include "engine/EngineProgress.h"
#include "engine/paradox/ParadoxFormat.h"
#include "foundation/Errors.h"

namespace korvex::test {
namespace {

// Problems come back as lines of text and an empty vector means a clean table. A table that cannot
// be opened for checking, such as one whose password is missing, throws instead.
std::vector<std::string> Check(const std::string& path) { return ParadoxTableFormat().Check(path, TOpenOptions{}); }

// Ends each problem with a newline, so a clean table gives "" and a failed comparison prints the
// whole report. Searching the joined text finds a problem wherever it stands among the lines.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

// Password-protected tables are left out because Check gives no password; they have their own
// test.
const char* const kCleanFixtures[] = {
    "Rparadox/empty.db",          "paradoxdriver/AREACODES.DB", "paradoxdriver/bcd.db",
    "paradoxdriver/case.db",      "paradoxdriver/date7.db",     "paradoxdriver/fmemo.db",
    "paradoxdriver/graphic240.db", "paradoxdriver/logical.db",  "paradoxdriver/memo.db",
    "paradoxdriver/ole.db",       "pxlib/TypSammlung.DB",
};

// Comparing the bytes before and after shows that checking leaves the .db file as it was; the
// companion files are not compared here.
TEST(ParadoxCheck, EveryFixtureChecksClean) {
    for (const char* fixture : kCleanFixtures) {
        TScratchDir dir;
        const std::string path = CopyFixture(fixture, dir);
        const std::string before = ReadAll(path);
        EXPECT_EQ(Joined(Check(path)), "") << fixture;
        EXPECT_EQ(ReadAll(path), before) << fixture;
    }
}

// A missing password must surface as an engine error with its own code, not as a problem line that
// would read like damage.
TEST(ParadoxCheck, ProtectedTablesNeedTheirPassword) {
    for (const char* fixture : {"paradoxdriver/encrypted.db", "paradoxdriver/encrypted35.db"}) {
        TScratchDir dir;
        const std::string path = CopyFixture(fixture, dir);
        try {
            Check(path);
            ADD_FAILURE() << fixture << " checked without its password";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), kErrInvalidPassword) << fixture;
        }
        TOpenOptions options;
        // The wrong password comes first, so the check has to go on to the next one in the list
        // instead of failing at the first that does not fit.
        options.Passwords = {"wrong", "123"};  // the fixtures' password
        EXPECT_EQ(Joined(ParadoxTableFormat().Check(path, options)), "") << fixture;
    }
}

// One damage each: the file of the table to patch (same stem as the fixture), the patch and
// a text the problem line must hold.
struct TDamage {
    // Becomes the last part of the test's name, so it must be unique and hold only letters and
    // digits.
    const char* Name;
    const char* Fixture;
    // A bare file name, since the fixture and its companions are copied side by side into the
    // scratch folder. It may name an index or validity file while Fixture names the table.
    const char* File;
    // Edits the whole file's bytes in place and may change their length, as EmptyValidity does.
    std::function<void(std::string&)> Change;
    const char* Problem;
};

// The first block follows a header of 0x800 bytes. A block opens with three 16-bit values: the
// next block at +0, the previous block at +2 and, at +4, the offset of its last record from its
// first. Records start at +6.
constexpr size_t kBlock1 = 0x800;
// Block n starts at kBlock1 + (n - 1) * kAreaBlock, so block 3 is at 2048 + 32768 = 34816.
constexpr size_t kAreaBlock = 16384;  // AREACODES: 4 blocks of 99, 99, 99, 73 records

// Offsets follow from the record sizes. Records of memo.db take 254 bytes, a 4-byte key and a
// 250-byte memo field, so record 2 starts 254 bytes after record 1. SecondaryMissing shortens a
// block of 370 ten-byte entries: its last-entry offset drops from 369 * 10 to 368 * 10, leaving
// 369, and the header count is lowered to match so that the two agree and the lost entry is what
// shows. Counts inside index entries are stored high byte first with the top bit flipped, so 0x80
// 0x07 is 7.
const TDamage kDamages[] = {
    {"RecordCount", "paradoxdriver/date7.db", "date7.db", [](std::string& s) { PutLE16(s, 6, 9); },
     "date7.db: the header counts 9 records but the blocks hold 5"},
    {"BlockCount", "paradoxdriver/date7.db", "date7.db", [](std::string& s) { PutLE16(s, kBlock1 + 4, 7); },
     "date7.db: block 1 has an impossible record count"},
    {"LinkBeyondFile", "paradoxdriver/AREACODES.DB", "AREACODES.DB", [](std::string& s) { PutLE16(s, kBlock1, 9); },
     "block 1 links to block 9, beyond the 4 blocks of the file"},
    {"ChainLoop", "paradoxdriver/AREACODES.DB", "AREACODES.DB",
     [](std::string& s) { PutLE16(s, kBlock1 + 2 * kAreaBlock, 1); }, "block 3 links back to block 1: the chain loops"},
    {"BackLink", "paradoxdriver/AREACODES.DB", "AREACODES.DB",
     [](std::string& s) { PutLE16(s, kBlock1 + kAreaBlock + 2, 3); }, "block 2 has back link 3 but follows block 1"},
    {"LastBlock", "paradoxdriver/AREACODES.DB", "AREACODES.DB", [](std::string& s) { PutLE16(s, 0x10, 2); },
     "the header's last block is 2 but the chain ends at block 4"},
    {"UsedBlocks", "paradoxdriver/AREACODES.DB", "AREACODES.DB", [](std::string& s) { PutLE16(s, 0x0A, 3); },
     "the chain uses 4 blocks but the header says 3 are in use"},
    {"DuplicateKey", "paradoxdriver/memo.db", "memo.db",
     [](std::string& s) { s.replace(kBlock1 + 6 + 254, 4, s.substr(kBlock1 + 6, 4)); },
     "record 2 (block 1) repeats the key of the record before it"},
    {"KeyOrder", "paradoxdriver/memo.db", "memo.db",
     [](std::string& s) {
         // Swapping the two keys keeps them distinct, so this gives the order problem and not the
         // repeated-key one. The first key is saved because the next line overwrites it.
         const std::string first = s.substr(kBlock1 + 6, 4);
         s.replace(kBlock1 + 6, 4, s.substr(kBlock1 + 6 + 254, 4));
         s.replace(kBlock1 + 6 + 254, 4, first);
     },
     "record 2 (block 1) is out of key order"},
    {"PrimaryIndexCount", "paradoxdriver/memo.db", "memo.px", [](std::string& s) { s[kBlock1 + 6 + 4 + 3] = 5; },
     "memo.px: index entry 1 counts 5 records in block 1, which holds 2"},
    {"PrimaryIndexKey", "paradoxdriver/AREACODES.DB", "AREACODES.PX", [](std::string& s) { s[kBlock1 + 6 + 11] = '5'; },
     "AREACODES.PX: index entry 2 does not hold the key of the first record of block 2"},
    {"PrimaryIndexBlock", "paradoxdriver/AREACODES.DB", "AREACODES.PX", [](std::string& s) { s[kBlock1 + 6 + 11 + 6] = 3; },
     "AREACODES.PX: index entry 2 points to block 3 where the chain has block 2"},
    {"BlobPointer", "paradoxdriver/memo.db", "memo.db",
     [](std::string& s) { s[kBlock1 + 6 + 4 + 240] = 0x13; s[kBlock1 + 6 + 4 + 241] = 0x70; },
     "memo.mb: record 1, field 'MEMO': bad blob pointer"},
    {"SharedBlob", "paradoxdriver/memo.db", "memo.db",
     [](std::string& s) { s.replace(kBlock1 + 6 + 254 + 4, 250, s.substr(kBlock1 + 6 + 4, 250)); },
     "memo.mb: record 2, field 'MEMO': its value is shared with another record"},
    {"SecondaryCount", "paradoxdriver/AREACODES.DB", "AREACODES.XG0", [](std::string& s) { PutLE16(s, 6, 300); },
     "AREACODES.XG0: the header counts 300 entries but the blocks hold 370"},
    {"SecondaryStray", "paradoxdriver/AREACODES.DB", "AREACODES.XG0",
     [](std::string& s) { s.replace(kBlock1 + 6 + 3, 3, "999"); },
     "AREACODES.XG0: 1 entries refer to no record of the table"},
    {"SecondaryMissing", "paradoxdriver/AREACODES.DB", "AREACODES.XG0",
     [](std::string& s) { PutLE16(s, kBlock1 + 4, 368 * 10); PutLE16(s, 6, 369); },
     "AREACODES.XG0: 1 records of the table have no entry"},
    {"SecondaryIndexOfIndex", "paradoxdriver/AREACODES.DB", "AREACODES.YG0",
     [](std::string& s) { s[kBlock1 + 6 + 8 + 2] = static_cast<char>(0x80); s[kBlock1 + 6 + 8 + 3] = 7; },
     "AREACODES.YG0: index entry 1 counts 7 records in block 1, which holds 370"},
    {"EmptyValidity", "pxlib/TypSammlung.DB", "TypSammlung.VAL", [](std::string& s) { s.clear(); },
     "TypSammlung.VAL: the validity file is empty"},
};

class ParadoxCheckDamage : public ::testing::TestWithParam<TDamage> {};

// The expected text is searched for, not compared with the whole report, because one damage can
// lead to further problem lines.
TEST_P(ParadoxCheckDamage, ReportsTheDamage) {
    const TDamage& d = GetParam();
    TScratchDir dir;
    const std::string path = CopyFixture(d.Fixture, dir);
    std::string bytes = ReadAll(dir.Path(d.File));
    d.Change(bytes);
    WriteAll(dir.Path(d.File), bytes);
    const std::string report = Joined(Check(path));
    EXPECT_NE(report.find(d.Problem), std::string::npos) << report;
    // The check reports and does not repair: the damaged file must still hold the patched bytes.
    EXPECT_EQ(ReadAll(dir.Path(d.File)), bytes);
}

// Names each case after its damage instead of its index, so a failure or a test filter shows which
// patch is meant.
INSTANTIATE_TEST_SUITE_P(Damages, ParadoxCheckDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& param) { return std::string(param.param.Name); });

// A lost companion file must give a problem line, not an exception. For the lost .YG0 the line
// names the .XG0 file it belongs to.
TEST(ParadoxCheck, MissingCompanionsAreReported) {
    const struct {
        const char* Fixture;
        const char* Remove;
        const char* Problem;
    } cases[] = {
        {"paradoxdriver/memo.db", "memo.px", "memo.px: the primary index is missing"},
        {"paradoxdriver/memo.db", "memo.mb", "memo.mb: the blob file is missing"},
        {"paradoxdriver/AREACODES.DB", "AREACODES.YG0", "AREACODES.XG0: the index over this file (.Y) is missing"},
    };
    for (const auto& c : cases) {
        TScratchDir dir;
        const std::string path = CopyFixture(c.Fixture, dir);
        std::remove(dir.Path(c.Remove).c_str());
        const std::string report = Joined(Check(path));
        EXPECT_NE(report.find(c.Problem), std::string::npos) << report;
    }
}

TEST(ParadoxCheck, DamagedHeaderIsOneProblem) {
    TScratchDir dir;
    const std::string path = CopyFixture("paradoxdriver/date7.db", dir);
    std::string bytes = ReadAll(path);
    // Zeroes the field count in the header. Without fields the records cannot be interpreted, so
    // the check is expected to stop at this one line and not add others that merely follow from
    // it.
    PutLE16(bytes, 0x21, 0);
    WriteAll(path, bytes);
    const auto lines = Check(path);
    // Fatal on purpose, since the next line reads lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("field count"), std::string::npos) << lines[0];
}

class TAbortAfter : public TEngineProgress {
public:
    void Progress(const std::string& what, int64_t done, int64_t, bool& abort) override {
        What = what;
        // Using >= also stops a check whose progress steps past 99 without reporting it exactly.
        // AREACODES has 370 records, so the abort falls well before the end.
        abort = done >= 99;
    }
    std::string What;
};

TEST(ParadoxCheck, ReportsProgressAndStopsOnAbort) {
    TScratchDir dir;
    const std::string path = CopyFixture("paradoxdriver/AREACODES.DB", dir);
    TAbortAfter hook;
    // Declared after the hook, so the guard is destroyed first and the hook outlives its
    // registration, also when an assertion fails.
    TEngineProgressGuard guard(&hook);
    // An abort leaves Check as EAbort, so a caller cannot mistake a partial report for a clean
    // table.
    EXPECT_THROW(Check(path), EAbort);
    EXPECT_EQ(hook.What, "Checking AREACODES.DB");
}

}  // namespace
}  // namespace korvex::test
