// Password-protected tables: the key a password gives, opening with and without the session's
// passwords, and protected tables we write that pxlib (which unscrambles with the header's
// key) reads back the same.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ParadoxTestSupport.h"
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxCipher.h"
#include "engine/paradox/ParadoxFormat.h"

namespace korvex::test {
namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

std::unique_ptr<TTableDriver> OpenWith(const std::string& path, std::vector<std::string> passwords,
                                       bool exclusive = false) {
    TOpenOptions options;
    options.Passwords = std::move(passwords);
    options.Exclusive = exclusive;
    return ParadoxTableFormat().Open(path, options);
}

// Both fixtures were protected with the password "123": its key is in their headers, at 0x5C
// on level 5 (0x25 holding the "see 0x5C" mark) and at 0x25 on level 3.
TEST(ParadoxPassword, KeyOfAPasswordIsTheOneInTheHeader) {
    const std::string level5 = FileBytes(FixturePath("paradoxdriver/encrypted.db"));
    const std::string level3 = FileBytes(FixturePath("paradoxdriver/encrypted35.db"));
    ASSERT_EQ(Le32(level5, 0x25), 0xFF00FF00u);
    EXPECT_EQ(PxPasswordKey("123"), Le32(level5, 0x5C));
    EXPECT_EQ(PxPasswordKey("123"), Le32(level3, 0x25));
    EXPECT_EQ(PxPasswordKey(""), 0u);
    EXPECT_NE(PxPasswordKey("124"), PxPasswordKey("123"));
}

TEST(ParadoxPassword, ProtectedFixturesOpenOnlyWithTheirPassword) {
    for (const char* fixture : {"paradoxdriver/encrypted.db", "paradoxdriver/encrypted35.db"}) {
        TScratchDir dir;
        const std::string path = CopyFixture(fixture, dir);
        for (const std::vector<std::string>& wrong : {std::vector<std::string>{},
                                                      std::vector<std::string>{"secret-guess"}}) {
            try {
                OpenWith(path, wrong);
                ADD_FAILURE() << fixture << " opened without its password";
            } catch (const EDBEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), kErrInvalidPassword) << fixture;
                EXPECT_EQ(std::string(e.what()).find("secret-guess"), std::string::npos)
                    << "a tried password must never show in a message";
            }
        }
        EXPECT_NO_THROW(OpenWith(path, {"secret-guess", "123"})) << fixture;
        if (HavePxDump()) {
            EXPECT_EQ(MaskColumn(EngineDump(path, {"123"}), -1), MaskColumn(PxDump(path), -1)) << fixture;
        }
    }
}

TEST(ParadoxPassword, ProtectedTablesWeWriteReadBackAndPxlibAgrees) {
    TScratchDir dir;
    const std::string path = dir.Path("secret.db");
    TCreateTableOptions create;
    create.Password = "s3cret";
    ParadoxTableFormat().Create(path, {Field("Id", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 20)},
                                {}, create);
    {
        auto table = OpenWith(path, {"s3cret"}, true);
        EXPECT_FALSE(table->CursorProps().ReadOnly) << table->CursorProps().ReadOnlyReason;
        for (int i = 0; i < 400; ++i)  // several blocks
            table->InsertRecord({TValue::Integer(i), TValue::Text("Record " + std::to_string(i))});
        table->UpdateRecord(17, {TValue::Integer(17), TValue::Text("Changed")});
        table->DeleteRecord(3);
        table->Pack();
    }
    EXPECT_EQ(FileBytes(path).find("Record 1"), std::string::npos) << "records are stored scrambled";
    EXPECT_THROW(OpenWith(path, {}), EDBEngineError);
    const std::string ours = EngineDump(path, {"s3cret"});
    EXPECT_NE(ours.find("R 399\n"), std::string::npos);
    EXPECT_NE(ours.find(Hex("Changed")), std::string::npos);
    if (HavePxDump()) {
        EXPECT_EQ(MaskColumn(ours, -1), MaskColumn(PxDump(path), -1));
    }
}

TEST(ParadoxPassword, KeyedOrBlobProtectedTablesAreNotCreatedHalfWay) {
    TScratchDir dir;
    TCreateTableOptions create;
    create.Password = "s3cret";
    TIndexDef primary;
    primary.Fields = "Id";
    primary.Options = {TIndexOption::ixPrimary};
    EXPECT_THROW(ParadoxTableFormat().Create(dir.Path("k.db"), {Field("Id", TFieldType::ftInteger)},
                                             {primary}, create),
                 EDBEngineError);
    EXPECT_THROW(ParadoxTableFormat().Create(dir.Path("m.db"), {Field("Notes", TFieldType::ftMemo, 10)},
                                             {}, create),
                 EDBEngineError);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("k.db")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("m.db")));
}

}  // namespace
}  // namespace korvex::test
