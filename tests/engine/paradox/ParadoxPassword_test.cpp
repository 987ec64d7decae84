// Password-protected tables: the key a password gives, opening with and without the session's
// passwords, and protected tables we write that pxlib (which unscrambles with the header's
// key) reads back the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ParadoxTestSupport.h"
#include "engine/EngineError.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "engine/paradox/ParadoxCipher.h"
#include "engine/paradox/ParadoxFormat.h"
#include "foundation/LittleEndian.h"

namespace korvex::test {
namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<TTableDriver> OpenWith(const std::string& path, std::vector<std::string> passwords,
                                       bool exclusive = false) {
    TOpenOptions options;
    options.Passwords = std::move(passwords);
    options.Exclusive = exclusive;
    return ParadoxTableFormat().Open(path, options);
}

std::string Report(const std::string& path, const std::vector<std::string>& passwords) {
    TOpenOptions options;
    options.Passwords = passwords;
    std::string out;
    for (const auto& line : ParadoxTableFormat().Check(path, options)) out += line + "\n";
    return out;
}

// A new table protected by the password, keyed on its first field when `keyed`, with the
// given secondary indexes.
void CreateProtected(const std::string& path, const std::string& password, const std::vector<TFieldDef>& fields,
                     bool keyed, std::vector<TIndexDef> indexes = {}) {
    TCreateTableOptions create;
    create.Password = password;
    if (keyed) {
        TIndexDef primary;
        primary.Fields = fields.front().Name;
        primary.Options = {TIndexOption::ixPrimary};
        indexes.insert(indexes.begin(), primary);
    }
    ParadoxTableFormat().Create(path, fields, indexes, create);
}

// Both fixtures were protected with the password "123": its key is in their headers, at 0x5C
// on level 5 (0x25 holding the "see 0x5C" mark) and at 0x25 on level 3.
TEST(ParadoxPassword, KeyOfAPasswordIsTheOneInTheHeader) {
    const std::string level5 = FileBytes(FixturePath("paradoxdriver/encrypted.db"));
    const std::string level3 = FileBytes(FixturePath("paradoxdriver/encrypted35.db"));
    ASSERT_EQ(GetLE32(level5, 0x25), 0xFF00FF00u);
    EXPECT_EQ(PxPasswordKey("123"), GetLE32(level5, 0x5C));
    EXPECT_EQ(PxPasswordKey("123"), GetLE32(level3, 0x25));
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

// The protected fixtures of another program (level 5 with the key at 0x5C, level 3 with it at
// 0x25) take new and changed records that pxlib reads back with them.
TEST(ParadoxPassword, ProtectedFixturesTakeWrites) {
    for (const char* fixture : {"paradoxdriver/encrypted.db", "paradoxdriver/encrypted35.db"}) {
        TScratchDir dir;
        const std::string path = CopyFixture(fixture, dir);
        const std::string header = FileBytes(path).substr(0, 0x800);
        {
            auto table = OpenWith(path, {"123"}, true);
            ASSERT_FALSE(table->CursorProps().ReadOnly) << fixture;
            TRecord r;
            table->ReadRecord(0, r);
            r[1] = TValue::Text("Edited");
            table->UpdateRecord(0, r);
            r[0] = TValue();  // the autoincrement (or Number) field: next value, or null
            r[1] = TValue::Text("Added");
            table->InsertRecord(r);
        }
        const std::string after = FileBytes(path);
        EXPECT_EQ(after.substr(0x25, 4), header.substr(0x25, 4)) << fixture;
        EXPECT_EQ(after.substr(0x5C, 4), header.substr(0x5C, 4)) << fixture;
        EXPECT_EQ(after.find("Edited"), std::string::npos) << fixture;
        const std::string ours = EngineDump(path, {"123"});
        EXPECT_NE(ours.find(Hex("Edited")), std::string::npos) << fixture;
        EXPECT_NE(ours.find(Hex("Added")), std::string::npos) << fixture;
        if (HavePxDump()) {
            EXPECT_EQ(MaskColumn(ours, -1), MaskColumn(PxDump(path), -1)) << fixture;
        }
    }
}

// A protected table pxlib writes (its key from the password, its blocks scrambled) opens
// with that password only and reads back what pxlib wrote; our writes to it read back in pxlib.
TEST(ParadoxPassword, ProtectedTablesPxlibWritesOpenWithTheirPassword) {
    if (!HavePxDump()) GTEST_SKIP() << "pxlib is not available";
    TScratchDir dir;
    const std::string path = dir.Path("bypx.db");
    ASSERT_EQ(PxCreateProtected(path, "Kennwort", 300), "");
    EXPECT_EQ(GetLE32(FileBytes(path), 0x5C), PxPasswordKey("Kennwort"));
    EXPECT_THROW(OpenWith(path, {"kennwort"}), EDBEngineError);
    {
        auto table = OpenWith(path, {"Kennwort"}, true);
        ASSERT_EQ(table->RecordCount(), 300);
        TRecord r;
        table->ReadRecord(299, r);
        EXPECT_EQ(r, (TRecord{TValue::Integer(300), TValue::Text("Name 300")}));
        table->InsertRecord({TValue::Integer(301), TValue::Text("Ours")});
    }
    EXPECT_EQ(MaskColumn(EngineDump(path, {"Kennwort"}), -1), MaskColumn(PxDump(path), -1));
    EXPECT_EQ(Report(path, {"Kennwort"}), "");
}

TEST(ParadoxPassword, ProtectedTablesWeWriteReadBackAndPxlibAgrees) {
    TScratchDir dir;
    const std::string path = dir.Path("secret.db");
    CreateProtected(path, "s3cret", {Field("Id", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 20)}, false);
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


// A keyed table with blobs and a secondary index, created and written under a password: every
// companion is stored scrambled, reads back only with the password, passes the integrity
// check after each kind of write, and pxlib (which unscrambles .db and .px with the key in
// their headers) reads the same records, also through the primary index.
TEST(ParadoxPassword, ProtectedKeyedTablesWithBlobsAreWrittenWhole) {
    TScratchDir dir;
    const std::string path = dir.Path("vault.db");
    TIndexDef byName;
    byName.Name = "Name";
    byName.Fields = "Name";
    CreateProtected(path, "s3cret", {Field("Id", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 20),
                                     Field("Notes", TFieldType::ftMemo, 10)},
                    true, {byName});
    const std::string secret = "Confidential";
    auto row = [&](int id, const std::string& name) {
        // Small notes go into sub-allocated slots, every tenth one into whole blocks.
        const size_t size = id % 10 == 0 ? 5000 : 40;
        return TRecord{TValue::Integer(id), TValue::Text(name),
                       TValue::Text(secret + std::string(size, static_cast<char>('a' + id % 26)))};
    };
    const std::vector<std::string> pw = {"s3cret"};
    {
        auto table = OpenWith(path, pw, true);
        EXPECT_FALSE(table->CursorProps().ReadOnly) << table->CursorProps().ReadOnlyReason;
        for (int i = 0; i < 600; ++i)  // several data blocks and index blocks, in a mixed key order
            table->InsertRecord(row((i * 37) % 600, "Name " + std::to_string(i)));
        table->Flush();
    }
    EXPECT_EQ(Report(path, pw), "") << "after inserts";
    {
        auto table = OpenWith(path, pw, true);
        table->UpdateRecord(17, row(17, "Changed"));
        table->UpdateRecord(20, row(1000, "Moved"));  // a key change
        table->DeleteRecord(3);
    }
    EXPECT_EQ(Report(path, pw), "") << "after update and delete";
    OpenWith(path, pw, true)->Pack();
    EXPECT_EQ(Report(path, pw), "") << "after pack";
    for (const char* file : {"vault.db", "vault.px", "vault.mb", "vault.x02", "vault.y02"}) {
        ASSERT_TRUE(std::filesystem::exists(dir.Path(file))) << file;
        const std::string bytes = FileBytes(dir.Path(file));
        EXPECT_EQ(bytes.find("Name 1"), std::string::npos) << file << " holds a name in clear";
        EXPECT_EQ(bytes.find(secret), std::string::npos) << file << " holds a note in clear";
        EXPECT_EQ(bytes.find("s3cret"), std::string::npos) << file << " holds the password";
    }
    EXPECT_THROW(OpenWith(path, {}), EDBEngineError);
    EXPECT_THROW(Report(path, {}), EDBEngineError);
    auto table = OpenWith(path, pw);
    EXPECT_EQ(table->RecordCount(), 599);
    TRecord r;
    table->ReadRecord(table->RecordCount() - 1, r);
    EXPECT_EQ(r, row(1000, "Moved"));
    table->SetOrder("Name");
    table->ReadRecord(0, r);
    EXPECT_EQ(r, row(17, "Changed"));
    if (HavePxDump()) {
        const std::string ours = MaskColumn(EngineDump(path, pw), -1);
        EXPECT_EQ(ours, MaskColumn(PxDump(path), -1));
        EXPECT_EQ(ours, MaskColumn(PxDumpThroughIndex(path), -1));
    }
}

// A .px scrambled with another key is not the table's index: the check says so, and the next
// post writes the index anew under the table's key.
TEST(ParadoxPassword, IndexUnderAnotherKeyIsReportedAndRebuilt) {
    TScratchDir dir;
    const std::string path = dir.Path("k.db");
    CreateProtected(path, "pw", {Field("Id", TFieldType::ftInteger)}, true);
    OpenWith(path, {"pw"}, true)->InsertRecord({TValue::Integer(1)});
    std::string px = FileBytes(dir.Path("k.px"));
    ASSERT_EQ(GetLE32(px, 0x25), PxPasswordKey("pw"));
    for (int i = 0; i < 4; ++i) px[0x25 + static_cast<size_t>(i)] = static_cast<char>(0x11 * (i + 1));
    WriteAll(dir.Path("k.px"), px);
    EXPECT_NE(Report(path, {"pw"}).find("k.px: the index is scrambled with another password than the table"),
              std::string::npos);
    OpenWith(path, {"pw"}, true)->InsertRecord({TValue::Integer(2)});
    EXPECT_EQ(Report(path, {"pw"}), "");
    EXPECT_EQ(GetLE32(FileBytes(dir.Path("k.px")), 0x25), PxPasswordKey("pw"));
}

// Empty, then written again: the blob file keeps its scrambled header.
TEST(ParadoxPassword, EmptiedProtectedBlobTableTakesNewValues) {
    TScratchDir dir;
    const std::string path = dir.Path("memo.db");
    CreateProtected(path, "pw", {Field("Id", TFieldType::ftInteger), Field("Notes", TFieldType::ftMemo, 10)}, false);
    const TRecord big = {TValue::Integer(1), TValue::Text(std::string(3000, 'z'))};
    {
        auto table = OpenWith(path, {"pw"}, true);
        table->InsertRecord(big);
        table->EmptyTable();
        table->InsertRecord(big);
    }
    auto table = OpenWith(path, {"pw"});
    TRecord r;
    table->ReadRecord(0, r);
    EXPECT_EQ(r, big);
    EXPECT_EQ(Report(path, {"pw"}), "");
}

// Through the dataset layer: a password registered with AddPassword opens a protected keyed
// table for editing; without it the open is refused with the engine's error.
TEST(ParadoxPassword, SessionPasswordOpensAProtectedKeyedTable) {
    TScratchDir dir;
    TSession session;
    session.SetSessionName("ProtectedKeyed");
    session.SetActive(true);
    TTable table;
    table.SetSessionName("ProtectedKeyed");
    table.SetDatabaseName(dir.Path());
    table.SetTableName("keyed.db");
    table.FieldDefs().Add("Id", TFieldType::ftInteger);
    table.FieldDefs().Add("Name", TFieldType::ftString, 20);
    table.IndexDefs().Add("", "Id", {TIndexOption::ixPrimary});
    table.CreateOptions().Password = "open sesame";
    table.CreateTable();
    table.FieldDefs().Clear();
    table.IndexDefs().Clear();
    try {
        table.Open();
        ADD_FAILURE() << "opened without the password";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kErrInvalidPassword);
    }
    session.AddPassword("open sesame");
    table.Open();
    for (int id : {3, 1, 2}) {
        table.Append();
        table.FieldByName("Id").SetAsInteger(id);
        table.FieldByName("Name").SetAsString("N" + std::to_string(id));
        table.Post();
    }
    table.First();
    EXPECT_EQ(table.FieldByName("Name").AsString(), "N1");
    table.Close();
    EXPECT_EQ(Report(dir.Path("keyed.db"), {"open sesame"}), "");
}

}  // namespace
}  // namespace korvex::test
