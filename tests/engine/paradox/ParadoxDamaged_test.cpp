// Damaged and unreadable tables end in an EDBEngineError that names the file and the problem:
// never a crash, never an endless loop, never a write.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "ParadoxTestSupport.h"
#include "foundation/LittleEndian.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFormat.h"

namespace korvex::test {
namespace {

// Opens the table and reads every record; returns the error message (or why the first value
// that could not be read is so), or "" when all went well.
std::string OpenAndReadAll(const std::string& path, const TOpenOptions& options = {}) {
    try {
        auto table = ParadoxTableFormat().Open(path, options);
        TRecord r;
        for (int64_t pos = 0; pos < table->RecordCount(); ++pos) {
            table->ReadRecord(pos, r);
            for (const TValue& v : r)
                if (v.IsUnreadable()) return v.UnreadableReason();
        }
        return "";
    } catch (const EDBEngineError& e) {
        return e.what();
    }
}

struct TDamage {
    const char* Name;
    const char* Fixture;
    std::function<void(std::string&)> Change;
    const char* Problem;
};

const TDamage kDamages[] = {
    {"TruncatedHeader", "paradoxdriver/date7.db", [](std::string& s) { s.resize(0x40); }, "truncated"},
    {"HeaderSizeBeyondFile", "paradoxdriver/date7.db", [](std::string& s) { PutLE16(s, 2, 0x7800); }, "header size"},
    {"AbsurdFieldCount", "paradoxdriver/date7.db", [](std::string& s) { PutLE16(s, 0x21, 0x3000); }, "field count"},
    {"ZeroFields", "paradoxdriver/date7.db", [](std::string& s) { PutLE16(s, 0x21, 0); }, "field count"},
    {"BlocksBeyondFile", "paradoxdriver/date7.db", [](std::string& s) { PutLE16(s, 0x0C, 40); }, "beyond"},
    {"FirstBlockBeyondFile", "paradoxdriver/date7.db", [](std::string& s) { PutLE16(s, 0x0E, 9); }, "beyond"},
    {"UnknownFieldType", "paradoxdriver/date7.db", [](std::string& s) { s[0x78] = 0x33; }, "field type"},
    {"RecordSizeMismatch", "paradoxdriver/date7.db", [](std::string& s) { PutLE16(s, 0, 9); }, "record size"},
    {"ChainLoop", "paradoxdriver/date7.db", [](std::string& s) { PutLE16(s, 0x800, 1); PutLE16(s, 6, 9); }, "chain"},
    {"BadBlockCount", "paradoxdriver/date7.db", [](std::string& s) { PutLE16(s, 0x804, 7); }, "record count"},
    {"BadBlobPointer", "paradoxdriver/memo.db", [](std::string& s) { s[0x800 + 6 + 4 + 240] = 0x13; s[0x800 + 6 + 4 + 241] = 0x70; }, "blob"},
    {"BlobLengthBeyondFile", "paradoxdriver/memo.db", [](std::string& s) { s[0x800 + 6 + 4 + 240 + 7] = 0x7F; }, "blob"},
    // Level 7 read as level 5: the names are looked for in the shorter table-name slot.
    {"FieldNamesMissing", "paradoxdriver/AREACODES.DB", [](std::string& s) { s[0x39] = 11; }, "field 1 has no name"},
};

// A blob that cannot be read is marked in its record; the other values of the table stay
// readable, and the table turns read-only, saying why, so that no post drops the blob.
TEST(ParadoxUnreadable, ADamagedBlobLeavesTheRestReadableAndTheTableReadOnly) {
    TScratchDir dir;
    const std::string path = CopyFixture("paradoxdriver/memo.db", dir);
    std::string bytes = ReadAll(path);
    bytes[0x800 + 6 + 4 + 240 + 7] = 0x7F;  // the first record's memo runs past the .mb
    WriteAll(path, bytes);
    const std::string mb = ReadAll(dir.Path("memo.mb"));
    auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
    TRecord first, second;
    table->ReadRecord(0, first);
    table->ReadRecord(1, second);
    int unreadable = 0;
    for (const TValue& v : first) unreadable += v.IsUnreadable();
    EXPECT_EQ(unreadable, 1);
    EXPECT_FALSE(first[0].IsNull()) << "the record's other values stay readable";
    for (const TValue& v : second) EXPECT_FALSE(v.IsUnreadable());
    const TCursorProps props = table->CursorProps();
    EXPECT_TRUE(props.ReadOnly);
    EXPECT_NE(props.ReadOnlyReason.find("blob"), std::string::npos) << props.ReadOnlyReason;
    try {
        table->UpdateRecord(1, second);
        ADD_FAILURE() << "a post went through";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kErrReadOnly);
    }
    table.reset();
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_EQ(ReadAll(dir.Path("memo.mb")), mb);
}

class ParadoxDamageTest : public ::testing::TestWithParam<TDamage> {};

TEST_P(ParadoxDamageTest, FailsWithAClearErrorAndWritesNothing) {
    const TDamage& d = GetParam();
    TScratchDir dir;
    const std::string path = CopyFixture(d.Fixture, dir);
    std::string bytes = ReadAll(path);
    d.Change(bytes);
    WriteAll(path, bytes);
    const std::string message = OpenAndReadAll(path);
    EXPECT_EQ(message.rfind(dir.Path(), 0), 0u) << "message: " << message;
    EXPECT_NE(message.find(d.Problem), std::string::npos) << message;
    EXPECT_EQ(ReadAll(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(Damages, ParadoxDamageTest, ::testing::ValuesIn(kDamages),
                         [](const auto& param) { return std::string(param.param.Name); });

// A header that promises more records than the chain holds: the chain wins, nothing is lost.
TEST(ParadoxUnreadable, HeaderCountAboveTheChainReadsTheChain) {
    TScratchDir dir;
    const std::string path = CopyFixture("paradoxdriver/date7.db", dir);
    std::string bytes = ReadAll(path);
    PutLE16(bytes, 6, 99);
    WriteAll(path, bytes);
    EXPECT_EQ(OpenAndReadAll(path), "");
    auto table = ParadoxTableFormat().Open(path, TOpenOptions{});
    TRecord r;
    table->ReadRecord(4, r);
    EXPECT_THROW(table->ReadRecord(5, r), EDBEngineError);
    EXPECT_EQ(table->RecordCount(), 5);
}

TEST(ParadoxUnreadable, MissingBlobFileIsNamed) {
    TScratchDir dir;
    const std::string path = CopyFixture("paradoxdriver/memo.db", dir);
    std::remove(dir.Path("memo.mb").c_str());
    const std::string message = OpenAndReadAll(path);
    EXPECT_NE(message.find("memo.mb"), std::string::npos) << message;
    EXPECT_NE(message.find("missing"), std::string::npos) << message;
}

TEST(ParadoxUnreadable, EncryptedTablesAskForAPassword) {
    for (const char* fixture : {"paradoxdriver/encrypted.db", "paradoxdriver/encrypted35.db"}) {
        TScratchDir dir;
        try {
            ParadoxTableFormat().Open(CopyFixture(fixture, dir), TOpenOptions{});
            ADD_FAILURE() << fixture << " opened";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), kErrInvalidPassword) << fixture;
            EXPECT_NE(std::string(e.what()).find("password required"), std::string::npos) << e.what();
        }
    }
}

TEST(ParadoxUnreadable, MissingTableIsNotFound) {
    TScratchDir dir;
    try {
        ParadoxTableFormat().Open(dir.Path("nothing.db"), TOpenOptions{});
        ADD_FAILURE() << "opened";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kErrFileNotFound);
    }
}

}  // namespace
}  // namespace korvex::test
