#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/EngineError.h"
#include "engine/Table.h"
#include "engine/TableFormat.h"
#include "foundation/Errors.h"
#include "structure/SerialField.h"
#include "structure/TableFromDefinition.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// TypSammlung.DB (level 7): 14 fields, field 4 a long integer, field 11 the AutoInc field,
// last serial value 5.
std::string CopyTypSammlung(const test::TTempDir& dir) {
    dir.CopyFixture("pxlib/TypSammlung.MB", "T.MB");
    return dir.CopyFixture("pxlib/TypSammlung.DB", "T.DB");
}

std::unique_ptr<TTableDriver> OpenExclusively(const std::string& path) {
    TOpenOptions options;
    options.Exclusive = true;
    return FindTableFormat(".db")->Open(path, options);
}

TEST(SerialFieldTest, ReadsAndWritesTheLastSerialValue) {
    test::TTempDir dir;
    const std::string db = CopyTypSammlung(dir);
    EXPECT_EQ(ReadLastSerial(db), 5);
    WriteLastSerial(db, 70000);
    EXPECT_EQ(ReadLastSerial(db), 70000);
    EXPECT_EQ(static_cast<unsigned char>(Bytes(db)[74]), 0x11);  // 70000 = 0x011170
    EXPECT_EQ(ReadLastSerial(dir.File("missing.db")), -1);
    dir.Touch("short.db", "abc");
    EXPECT_EQ(ReadLastSerial(dir.File("short.db")), -1);
    EXPECT_THROW(WriteLastSerial(dir.File("missing.db"), 1), Exception);
}

// The field-type bytes at 0x78 + 2 * field change, through the driver of the table opened
// exclusively.
TEST(SerialFieldTest, SwitchesLongAndAutoInc) {
    test::TTempDir dir;
    const std::string db = CopyTypSammlung(dir);
    {
        const auto table = OpenExclusively(db);
        table->SwitchAutoInc(4, true);
        EXPECT_EQ(table->FieldDefs()[4].DataType, TFieldType::ftAutoInc);
        EXPECT_EQ(Bytes(db)[0x78 + 8], 0x16);
        table->SwitchAutoInc(11, false);
        EXPECT_EQ(Bytes(db)[0x78 + 22], 0x04);
        table->SwitchAutoInc(4, false);
        EXPECT_EQ(Bytes(db)[0x78 + 8], 0x04);
    }
    EXPECT_EQ(OpenExclusively(db)->FieldDefs()[11].DataType, TFieldType::ftInteger);
}

TEST(SerialFieldTest, RefusesOtherFieldsAndLeavesTheFileUnchanged) {
    test::TTempDir dir;
    const std::string db = CopyTypSammlung(dir);
    const std::string before = Bytes(db);
    {
        const auto table = OpenExclusively(db);
        for (int index : {0, 1, 13, 14, -1}) EXPECT_THROW(table->SwitchAutoInc(index, true), EDBEngineError) << index;
    }
    EXPECT_EQ(Bytes(db), before);
    TOpenOptions shared;
    EXPECT_THROW(FindTableFormat(".db")->Open(db, shared)->SwitchAutoInc(4, true), EDBEngineError);
    EXPECT_EQ(Bytes(db), before);
}

// A level 3 table keeps its field types at 0x58 and has no long integers to switch.
TEST(SerialFieldTest, LevelThreeTablesHaveNothingToSwitch) {
    test::TTempDir dir;
    ASSERT_TRUE(CreateTableFromDefinition(dir.File("l3.db"), "L3.DB", "[L3.DB]\r\nField00=\"A\";A;10;;\"\"\r\nField01=\"S\";S;0;;\"\"\r\n",
                                          nullptr, nullptr));
    const std::string before = Bytes(dir.File("l3.db"));
    ASSERT_EQ(static_cast<unsigned char>(before[0x58]), 0x01);
    ASSERT_EQ(static_cast<unsigned char>(before[0x5A]), 0x03);
    for (int index : {0, 1}) EXPECT_THROW(OpenExclusively(dir.File("l3.db"))->SwitchAutoInc(index, true), EDBEngineError);
    EXPECT_EQ(Bytes(dir.File("l3.db")), before);
}

// While another open holds the table exclusively, the serial tools change nothing under it:
// writing the last value is refused, switching a field leaves it as it is.
TEST(SerialFieldTest, ATableOpenExclusivelyElsewhereIsNotChanged) {
    test::TTempDir dir;
    const std::string db = CopyTypSammlung(dir);
    const std::string before = Bytes(db);
    {
        const auto other = OpenExclusively(db);
        EXPECT_THROW(WriteLastSerial(db, 99), Exception);
        TTable t;
        t.SetDatabaseName(dir.Path());
        t.SetTableName("T.DB");
        SwitchSerialField(t, db, "Integer lang", true);
        EXPECT_FALSE(t.Active());
        EXPECT_EQ(Bytes(db), before);
    }
    EXPECT_EQ(ReadLastSerial(db), 5);
    EXPECT_EQ(OpenExclusively(db)->FieldDefs()[4].DataType, TFieldType::ftInteger);
}

}  // namespace
}  // namespace korvex
