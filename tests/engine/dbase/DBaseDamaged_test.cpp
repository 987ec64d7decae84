// Dirty values and damaged files: dirty values read as null, damage gives an error that
// names the file and the fault, and nothing crashes.
#include <gtest/gtest.h>

#include "DBaseTestUtil.h"
#include "engine/EngineError.h"
#include "engine/dbase/DBaseCreate.h"
#include "engine/dbase/DBaseTable.h"

namespace korvex {
namespace {

using test::NativeField;

// A table of one N(6,2), one D and one L field whose records are written as raw bytes.
std::string TableWithRawRecords(const test::TTempDir& dir, const std::vector<std::string>& records) {
    const std::string path = dir.File("dirty.dbf");
    CreateDBaseTable(path, {NativeField("N", 'N', 2, 6), NativeField("D", 'D'), NativeField("L", 'L')}, {}, {});
    std::string bytes = test::ReadAll(path);
    bytes.pop_back();  // the end marker
    for (const auto& r : records) bytes += r;
    bytes[4] = static_cast<char>(records.size());
    test::WriteAll(path, bytes + '\x1A');
    return path;
}

TEST(DBaseDamaged, DirtyValuesReadAsNull) {
    test::TTempDir dir;
    const std::vector<std::string> records = {
        std::string(" ******20231345?", 16),
        std::string(" \0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16),
        std::string("   1.5  1231   x", 16),
        std::string(" 1.2.3000000000 ", 16),
        std::string(" ") + " -0.50" + "19990228" + "T",
    };
    TDBaseTable t(TableWithRawRecords(dir, records), {});
    ASSERT_EQ(t.RecordCount(), 5);
    std::vector<std::string> got;
    TRecord r;
    for (int i = 0; i < 5; ++i) {
        t.ReadRecord(i, r);
        got.push_back(test::DumpRecord(r));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"<null> | <null> | <null>", "<null> | <null> | <null>",
                                             "1.5 | <null> | <null>", "<null> | <null> | <null>",
                                             "-0.5 | 1999-02-28 | T"}));
}

struct TDamageCase {
    const char* What;
    size_t Offset;     // where to patch (or where to cut when Cut)
    std::string Bytes;
    bool Cut;
    const char* Message;
};

TEST(DBaseDamaged, DamagedHeadersAreNamedErrors) {
    const TDamageCase cases[] = {
        {"cut inside the header", 20, "", true, "too short"},
        {"cut inside the descriptors", 40, "", true, "cut short"},
        {"unknown version", 0, "\x07", false, "version byte 0x07"},
        {"header length below 32", 8, std::string("\x10\x00", 2), false, "too small"},
        {"record length 0", 10, std::string("\x00\x00", 2), false, "record length 0"},
        {"record shorter than its fields", 10, std::string("\x05\x00", 2), false, "need"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        test::TTempDir dir;
        const std::string path = TableWithRawRecords(dir, {std::string("   1.5  20200101T", 16)});
        std::string bytes = test::ReadAll(path);
        if (c.Cut) bytes.resize(c.Offset);
        else bytes.replace(c.Offset, c.Bytes.size(), c.Bytes);
        test::WriteAll(path, bytes);
        try {
            TDBaseTable t(path, {});
            ADD_FAILURE() << "opened";
        } catch (const EDBEngineError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("dirty.dbf"), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.Message), std::string::npos) << msg;
        }
    }
}

TEST(DBaseDamaged, MissingRecordsMakeTheTableReadOnly) {
    test::TTempDir dir;
    const std::string path = TableWithRawRecords(dir, {std::string("   1.5  20200101T", 16)});
    std::string bytes = test::ReadAll(path);
    bytes[4] = 9;  // the header promises 9 records, the file holds 1
    test::WriteAll(path, bytes);
    TDBaseTable t(path, {});
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_TRUE(t.CursorProps().ReadOnly);
    EXPECT_NE(t.CursorProps().ReadOnlyReason.find("9 records"), std::string::npos);
    EXPECT_THROW(t.InsertRecord({TValue(), TValue(), TValue()}), EDBEngineError);
}

TEST(DBaseDamaged, BadMemoPointersAreNamedErrors) {
    test::TTempDir dir;
    const std::string path = dir.File("memo.dbf");
    CreateDBaseTable(path, {NativeField("M", 'M')}, {}, {});
    {
        TDBaseTable t(path, {});
        t.InsertRecord({TValue::Text("hello")});
    }
    std::string bytes = test::ReadAll(path);
    const size_t at = bytes.size() - 11;
    bytes.replace(at, 10, "     99999");  // far beyond the memo file
    test::WriteAll(path, bytes);
    // The record still reads; the memo is marked unreadable with the error that names the file.
    TDBaseTable t(path, {});
    TRecord r;
    t.ReadRecord(0, r);
    ASSERT_TRUE(r.at(0).IsUnreadable());
    EXPECT_NE(r[0].UnreadableReason().find("memo.dbt"), std::string::npos) << r[0].UnreadableReason();
}

}  // namespace
}  // namespace korvex
