#include <gtest/gtest.h>

#include "engine/EngineError.h"
#include "engine/Table.h"
#include "foundation/Errors.h"
#include "structure/SerialField.h"
#include "TempDir.h"

namespace korvex {
namespace {

void PointAt(TTable& t, const std::string& path) {
    const auto slash = path.find_last_of('/');
    t.SetDatabaseName(path.substr(0, slash));
    t.SetTableName(path.substr(slash + 1));
}

// TypSammlung.DB: "Integer lang" is a long integer, "Zähler" (cp1252) the AutoInc field.
TEST(SerialTableTest, SwitchesAParadoxFieldAndGivesTheTableBack) {
    test::TTempDir dir;
    const std::string db = dir.CopyFixture("pxlib/TypSammlung.DB", "T.DB");
    dir.CopyFixture("pxlib/TypSammlung.MB", "T.MB");
    TTable t;
    PointAt(t, db);
    std::string name;
    ASSERT_TRUE(FindSerialField(t, name));
    EXPECT_EQ(name, "Z\xe4hler");
    EXPECT_FALSE(t.Active());

    SwitchSerialField(t, db, "Integer lang", true);
    EXPECT_FALSE(t.Active());
    EXPECT_FALSE(t.Exclusive());
    t.Open();
    EXPECT_EQ(t.FieldByName("Integer lang").DataType(), TFieldType::ftAutoInc);
    SwitchSerialField(t, db, "Integer lang", false);  // open: closed for the patch, reopened
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.FieldByName("Integer lang").DataType(), TFieldType::ftInteger);
    EXPECT_THROW(SwitchSerialField(t, db, "Alpha", true), Exception);
    EXPECT_THROW(SwitchSerialField(t, db, "nope", true), EDBEngineError);
    EXPECT_TRUE(t.Active());
}

TEST(SerialTableTest, OtherFormatsAreRefused) {
    test::TTempDir dir;
    const std::string dbf = dir.CopyFixture("php-xbase/dBaseVII.dbf", "T.dbf");
    dir.CopyFixture("php-xbase/dBaseVII.dbt", "T.dbt");
    TTable t;
    PointAt(t, dbf);
    std::string name;
    ASSERT_TRUE(FindSerialField(t, name));
    try {
        SwitchSerialField(t, dbf, name, false);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Wrong field-change requested!");
    }
}

}  // namespace
}  // namespace korvex
