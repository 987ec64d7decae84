#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "foundation/Errors.h"
#include "structure/SerialField.h"
#include "support/TempDir.h"

namespace korvex {
namespace {

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// TypSammlung.DB (level 7): 14 fields, field 4 a long integer, field 11 the AutoInc field,
// last serial value 5.
TEST(SerialFieldTest, ReadsAndWritesTheLastSerialValue) {
    test::TTempDir dir;
    const std::string db = dir.CopyFixture("pxlib/TypSammlung.DB", "T.DB");
    EXPECT_EQ(ReadLastSerial(db), 5);
    WriteLastSerial(db, 70000);
    EXPECT_EQ(ReadLastSerial(db), 70000);
    EXPECT_EQ(static_cast<unsigned char>(Bytes(db)[74]), 0x11);  // 70000 = 0x011170
    EXPECT_EQ(ReadLastSerial(dir.File("missing.db")), -1);
    dir.Touch("short.db", "abc");
    EXPECT_EQ(ReadLastSerial(dir.File("short.db")), -1);
    EXPECT_THROW(WriteLastSerial(dir.File("missing.db"), 1), Exception);
}

TEST(SerialFieldTest, SwitchesLongAndAutoInc) {
    test::TTempDir dir;
    const std::string db = dir.CopyFixture("pxlib/TypSammlung.DB", "T.DB");
    PatchSerialFieldType(db, 4, 7, true);
    EXPECT_EQ(Bytes(db)[0x78 + 8], 0x16);
    PatchSerialFieldType(db, 11, 7, false);
    EXPECT_EQ(Bytes(db)[0x78 + 22], 0x04);
    PatchSerialFieldType(db, 4, 7, false);
    EXPECT_EQ(Bytes(db)[0x78 + 8], 0x04);
}

TEST(SerialFieldTest, RefusesOtherFieldsAndLeavesTheFileUnchanged) {
    test::TTempDir dir;
    const std::string db = dir.CopyFixture("pxlib/TypSammlung.DB", "T.DB");
    const std::string before = Bytes(db);
    for (int index : {0, 1, 13, 14, -1}) {
        try {
            PatchSerialFieldType(db, index, 7, true);
            ADD_FAILURE() << index;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Wrong field-change requested!");
        }
    }
    EXPECT_EQ(Bytes(db), before);
    EXPECT_THROW(PatchSerialFieldType(dir.File("missing.db"), 0, 7, true), Exception);
}

TEST(SerialFieldTest, LevelThreeFieldArrayStartsEarlier) {
    test::TTempDir dir;
    std::string header(0x100, '\0');
    header[0x21] = 2;
    header[0x58] = 0x04, header[0x59] = 4;  // field 0: long integer
    header[0x5A] = 0x01, header[0x5B] = 10;
    dir.Touch("L3.DB", header);
    PatchSerialFieldType(dir.File("L3.DB"), 0, 3, true);
    EXPECT_EQ(Bytes(dir.File("L3.DB"))[0x58], 0x16);
    EXPECT_THROW(PatchSerialFieldType(dir.File("L3.DB"), 0, 4, true), Exception);
}

}  // namespace
}  // namespace korvex
