#include <gtest/gtest.h>

#include "engine/EngineError.h"
#include "engine/Table.h"
#include "foundation/Errors.h"
#include "structure/SerialField.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

// Copies a table file and its blob file into the folder and points `t` at the copy.
std::string CopyTable(const test::TTempDir& dir, TTable& t, const std::string& fixture,
                      const std::string& blobFixture, const std::string& name,
                      const std::string& blobName) {
    const std::string path = dir.CopyFixture(fixture, name);
    dir.CopyFixture(blobFixture, blobName);
    t.SetDatabaseName(dir.Path());
    t.SetTableName(name);
    return path;
}

// TypSammlung.DB: "Integer lang" is a long integer, "Zähler" (cp1252) the AutoInc field.
TEST(SerialTableTest, SwitchesAParadoxFieldAndGivesTheTableBack) {
    test::TTempDir dir;
    TTable t;
    const std::string db =
        CopyTable(dir, t, "pxlib/TypSammlung.DB", "pxlib/TypSammlung.MB", "T.DB", "T.MB");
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
    TTable t;
    const std::string dbf =
        CopyTable(dir, t, "php-xbase/dBaseVII.dbf", "php-xbase/dBaseVII.dbt", "T.dbf", "T.dbt");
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
