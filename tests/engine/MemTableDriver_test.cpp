#include "engine/MemTableDriver.h"

#include <gtest/gtest.h>

#include "engine/EngineError.h"

namespace korvex {
namespace {

TFieldDef Field(const char* name, TFieldType type, int size = 0) {
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    return def;
}

TIndexDef Index(const char* name, const char* fields, TIndexOptions options) {
    TIndexDef def;
    def.Name = name;
    def.Fields = fields;
    def.Options = options;
    return def;
}

std::shared_ptr<TMemTableData> People() {
    return TMemTableDriver::NewData(
        {Field("ID", TFieldType::ftAutoInc), Field("NAME", TFieldType::ftString, 10)},
        {Index("", "NAME", {TIndexOption::ixPrimary}), Index("IdDesc", "ID", {TIndexOption::ixDescending})});
}

std::vector<std::string> Names(TMemTableDriver& d) {
    std::vector<std::string> out;
    TRecord r;
    for (int64_t pos = 0; pos < d.RecordCount(); ++pos) {
        d.ReadRecord(pos, r);
        out.push_back(r[1].AsBytes());
    }
    return out;
}

TEST(MemTableDriver, OrdersSeeksAndKeepsKeysUnique) {
    TMemTableDriver d(People(), {});
    for (const char* n : {"mike", "alpha", "zulu"}) d.InsertRecord({TValue(), TValue::Text(n)});
    EXPECT_EQ(Names(d), (std::vector<std::string>{"alpha", "mike", "zulu"}));  // primary order
    EXPECT_EQ(d.SeekKey({TValue::Text("m")}), 1);
    EXPECT_EQ(d.SeekKey({TValue::Text("zz")}), 3);
    EXPECT_THROW(d.InsertRecord({TValue(), TValue::Text("mike")}), EDBEngineError);
    EXPECT_EQ(d.RecordCount(), 3);

    d.SetOrder("IdDesc");
    EXPECT_EQ(Names(d), (std::vector<std::string>{"zulu", "alpha", "mike"}));
    EXPECT_EQ(d.SeekKey({TValue::Integer(2)}), std::nullopt);  // no seeking a descending order
    const std::string zulu = d.Bookmark(0);
    EXPECT_EQ(d.UpdateRecord(0, {TValue::Integer(3), TValue::Text("aaa")}), 0);
    d.SetOrder("");
    EXPECT_EQ(d.PositionOf(zulu), 0);  // "aaa" now sorts first
    d.DeleteRecord(0);
    EXPECT_EQ(d.PositionOf(zulu), std::nullopt);
    EXPECT_EQ(d.PositionOf("not a bookmark"), std::nullopt);
    EXPECT_THROW(d.SetOrder("nosuch"), EDBEngineError);
}

TEST(MemTableDriver, IndexChangesCheckTheData) {
    TMemTableDriver d(People(), {});
    d.InsertRecord({TValue::Integer(7), TValue::Text("a")});
    d.InsertRecord({TValue::Integer(7), TValue::Text("b")});
    TRecord r;
    d.InsertRecord({TValue(), TValue::Text("c")});
    d.ReadRecord(2, r);
    EXPECT_EQ(r[0], TValue::Integer(8));  // autoincrement continues after the highest value
    EXPECT_THROW(d.AddIndex(Index("UniqueId", "ID", {TIndexOption::ixUnique})), EDBEngineError);
    EXPECT_THROW(d.AddIndex(Index("Second", "NAME", {TIndexOption::ixPrimary})), EDBEngineError);
    EXPECT_THROW(d.AddIndex(Index("Bad", "NOSUCH", {})), EDBEngineError);
    d.AddIndex(Index("ById", "ID", {}));
    d.SetOrder("ById");
    d.DeleteIndex("byid");
    EXPECT_EQ(d.Order(), "");
    EXPECT_THROW(d.DeleteIndex("ById"), EDBEngineError);
    EXPECT_THROW(TMemTableDriver::NewData({Field("A", TFieldType::ftString), Field("a", TFieldType::ftInteger)}, {}),
                 EDBEngineError);
}

TEST(MemTableDriver, OpensShareDataAndRespectLocks) {
    auto data = People();
    TOpenOptions readOnly;
    readOnly.ReadOnly = true;
    TMemTableDriver reader(data, readOnly);
    EXPECT_THROW(reader.InsertRecord({TValue(), TValue::Text("x")}), EDBEngineError);
    EXPECT_TRUE(reader.CursorProps().ReadOnly);
    TOpenOptions exclusive;
    exclusive.Exclusive = true;
    EXPECT_THROW(TMemTableDriver(data, exclusive), EDBEngineError);
    TMemTableDriver writer(data, {});
    writer.InsertRecord({TValue(), TValue::Text("x")});
    EXPECT_EQ(reader.RecordCount(), 1);
}

TEST(MemTableDriver, AppendsKeepEveryOrderRightWhileViewsArePlacedRowByRow) {
    struct TCase {
        const char* order;  // "" = the primary index (NAME)
        std::vector<std::string> expected;
    };
    const TCase cases[] = {
        {"", {"alpha", "echo", "mike", "zulu"}},
        {"IdDesc", {"alpha", "zulu", "echo", "mike"}},  // the newest first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        auto data = People();
        TMemTableDriver d(data, {});
        TMemTableDriver other(data, {});  // a second cursor: its view goes stale, not wrong
        d.SetOrder(c.order);
        other.SetOrder(c.order);
        for (const char* n : {"mike", "echo", "zulu", "alpha"}) {
            const int64_t pos = d.InsertRecord({TValue(), TValue::Text(n)});
            TRecord r;
            d.ReadRecord(pos, r);
            EXPECT_EQ(r[1].AsBytes(), n);  // the position answered is the row's
        }
        EXPECT_EQ(Names(d), c.expected);
        EXPECT_EQ(Names(other), c.expected);
        EXPECT_THROW(d.InsertRecord({TValue(), TValue::Text("echo")}), EDBEngineError);
        EXPECT_EQ(d.RecordCount(), 4);
    }
}

}  // namespace
}  // namespace korvex
