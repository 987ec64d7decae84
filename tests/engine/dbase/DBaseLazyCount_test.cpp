// A dBASE table finds its deleted records only as far as the positions asked for reach: the
// first rows read without a pass over the file, yet no position ever lands on a deleted
// record and the count, once asked for, is exact.
#include <gtest/gtest.h>

#include "DBaseTestUtil.h"
#include "engine/dbase/DBaseCreate.h"
#include "engine/dbase/DBaseTable.h"
#include "foundation/LittleEndian.h"

namespace korvex {
namespace {

constexpr int kRecords = 20000;

bool DeletedAt(int i) { return i % 7 == 3 || i >= kRecords - 10 || (i >= 5000 && i < 9000); }

class DBaseLazyCount : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.File("big.dbf");
        CreateDBaseTable(m_path, {test::NativeField("NO", 'N', 0, 8)}, {}, {});
        {
            TDBaseTable table(m_path, {});
            for (int i = 0; i < kRecords; ++i) table.InsertRecord({TValue::Integer(i)});
        }
        // Deletion flags written straight into the file, as another program would leave them.
        std::string bytes = test::ReadAll(m_path);
        const size_t header = GetLE16(bytes, 8);
        const size_t length = GetLE16(bytes, 10);
        for (int i = 0; i < kRecords; ++i) {
            if (!DeletedAt(i)) {
                m_live.push_back(i);
                continue;
            }
            bytes[header + static_cast<size_t>(i) * length] = '*';
        }
        test::WriteAll(m_path, bytes);
    }

    int64_t ValueAt(TDBaseTable& table, int64_t pos) {
        TRecord r;
        table.ReadRecord(pos, r);
        return r[0].AsInteger();
    }

    test::TTempDir m_dir;
    std::string m_path;
    std::vector<int> m_live;
};

TEST_F(DBaseLazyCount, FirstRowsNeedNoCountAndTheCountIsExactWhenAsked) {
    TDBaseTable table(m_path, {});
    EXPECT_FALSE(table.KnownRecordCount().has_value());
    for (int64_t pos = 0; pos < 40; ++pos) ASSERT_EQ(ValueAt(table, pos), m_live[static_cast<size_t>(pos)]);
    EXPECT_FALSE(table.KnownRecordCount().has_value());  // 40 rows did not read the whole file
    const auto count = static_cast<int64_t>(m_live.size());
    EXPECT_TRUE(table.HasRecord(count - 1));
    EXPECT_FALSE(table.HasRecord(count));
    ASSERT_TRUE(table.KnownRecordCount().has_value());
    EXPECT_EQ(*table.KnownRecordCount(), count);
    EXPECT_EQ(table.RecordCount(), count);
}

TEST_F(DBaseLazyCount, PositionsAndBookmarksNeverLandOnADeletedRecord) {
    struct Case { const char* What; std::vector<int64_t> Positions; };
    const int64_t last = static_cast<int64_t>(m_live.size()) - 1;
    const Case cases[] = {
        {"a jump far in first", {4000, 4001, 10, 4500, 0, last}},
        {"the last first", {last, 0, last - 1}},
        {"across the run of deleted records", {4280, 4290, 4300, 4310}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TDBaseTable table(m_path, {});
        for (const int64_t pos : c.Positions) {
            ASSERT_EQ(ValueAt(table, pos), m_live[static_cast<size_t>(pos)]) << pos;
            TDBaseTable other(m_path, {});  // a bookmark taken here finds its record in a fresh open
            const auto back = other.PositionOf(table.Bookmark(pos));
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(*back, pos);
        }
    }
    TDBaseTable table(m_path, {});
    std::string deleted(4, '\0');
    deleted[0] = static_cast<char>(3);  // record 3 (0-based) is deleted
    EXPECT_FALSE(table.PositionOf(deleted).has_value());
}

TEST_F(DBaseLazyCount, WritesBeforeTheCountKeepPositionsRight) {
    TDBaseTable table(m_path, {});
    ASSERT_EQ(ValueAt(table, 2), m_live[2]);
    table.DeleteRecord(1);  // the second live record
    m_live.erase(m_live.begin() + 1);
    const int64_t at = table.InsertRecord({TValue::Integer(99999)});
    m_live.push_back(99999);
    EXPECT_EQ(at, static_cast<int64_t>(m_live.size()) - 1);
    EXPECT_EQ(table.RecordCount(), static_cast<int64_t>(m_live.size()));
    for (int64_t pos = 0; pos < table.RecordCount(); pos += 97) ASSERT_EQ(ValueAt(table, pos), m_live[static_cast<size_t>(pos)]);
    EXPECT_EQ(ValueAt(table, at), 99999);
}

}  // namespace
}  // namespace korvex
