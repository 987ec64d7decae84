// Creating tables through the formats: every format limit is checked before a byte is
// written, a failed create leaves no file behind, a killed one no table or a whole one, and a
// table of the same name is refused unless the create asks to replace it, the same way for
// every format.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/EngineError.h"
#include "engine/Table.h"
#include "engine/TableFormat.h"
#include "foundation/FileFaults.h"
#include "foundation/FileSwap.h"
#include "support/FaultRun.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

class TFolder {
public:
    TFolder() {
        std::string pattern = (fs::temp_directory_path() / "korvex_create_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    std::string Names() const {
        std::string names;
        for (const auto& e : fs::directory_iterator(m_path)) names += e.path().filename().string() + " ";
        return names;
    }

private:
    fs::path m_path;
};

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TFieldDef Field(const std::string& name, TFieldType type, int size = 0) {
    TFieldDef f;
    f.Name = name;
    f.DataType = type;
    f.Size = size;
    return f;
}

std::vector<TFieldDef> Many(int count, TFieldType type, int size) {
    std::vector<TFieldDef> fields;
    for (int i = 0; i < count; ++i) fields.push_back(Field("F" + std::to_string(i), type, size));
    return fields;
}

const std::vector<TIndexDef> kKeyOnId = {{"", "Id", {TIndexOption::ixPrimary, TIndexOption::ixUnique}, "", ""}};

TEST(CreateTableTest, BadDefinitionsLeaveNoFile) {
    struct TCase {
        const char* what;
        const char* file;
        std::vector<TFieldDef> fields;
        std::vector<TIndexDef> indexes;
        const char* message;  // a part of the error's text
    };
    const std::vector<TFieldDef> idAndMemo = {Field("Id", TFieldType::ftInteger), Field("Note", TFieldType::ftMemo, 10)};
    const TCase cases[] = {
        {"dBASE: 300 C(254) fields, a record over 16 bits", "t.dbf", Many(300, TFieldType::ftString, 254), {}, "65,535"},
        {"dBASE: 2100 fields, descriptors over 16 bits", "t.dbf", Many(2100, TFieldType::ftString, 1), {}, "65,535"},
        {"dBASE: a memo beside an index over a missing field", "t.dbf", idAndMemo, {{"BYX", "Nope", {}, "", ""}}, "Nope"},
        {"Paradox: a memo of size -1", "t.db", {Field("Id", TFieldType::ftInteger), Field("Note", TFieldType::ftMemo, -1)},
         kKeyOnId, "size out of range"},
        {"Paradox: a memo of size 241", "t.db", {Field("Note", TFieldType::ftMemo, 241)}, {}, "size out of range"},
        {"Paradox: 256 fields", "t.db", Many(256, TFieldType::ftInteger, 0), {}, "field count"},
        {"Paradox: a record beyond the largest block", "t.db", Many(200, TFieldType::ftString, 255), {}, "record too large"},
        {"Paradox: a memo beside an index over a missing field", "t.db", idAndMemo,
         {kKeyOnId[0], {"ByX", "Nope", {}, "", ""}}, "Nope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFolder folder;
        const std::string path = folder.File(c.file);
        try {
            FindTableFormat(fs::path(path).extension().string())->Create(path, c.fields, c.indexes, {});
            ADD_FAILURE() << "created";
        } catch (const EDBEngineError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(folder.Names(), "");
    }
}

// One rule for every format: a table of the name is refused unless the create replaces it,
// and a table open elsewhere is not replaced either.
TEST(CreateTableTest, AnExistingTableIsReplacedOnlyWhenAsked) {
    for (const char* name : {"t.db", "t.dbf"}) {
        SCOPED_TRACE(name);
        TFolder folder;
        const std::string path = folder.File(name);
        const TTableFormat& format = *FindTableFormat(fs::path(path).extension().string());
        const std::vector<TFieldDef> first = {Field("Id", TFieldType::ftInteger), Field("Note", TFieldType::ftMemo, 10)};
        format.Create(path, first, {}, {});
        const std::string before = Bytes(path);
        const std::string files = folder.Names();
        const std::vector<TFieldDef> second = {Field("Name", TFieldType::ftString, 20)};
        try {
            format.Create(path, second, {}, {});
            ADD_FAILURE() << "replaced without being asked";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), kErrTableOpen);
            EXPECT_NE(std::string(e.what()).find("already exists"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(Bytes(path) == before);
        EXPECT_EQ(folder.Names(), files);

        TCreateTableOptions replace;
        replace.Replace = true;
        {
            TOpenOptions exclusive;
            exclusive.Exclusive = true;
            const auto open = format.Open(path, exclusive);
            EXPECT_THROW(format.Create(path, second, {}, replace), EDBEngineError);
        }
        EXPECT_TRUE(Bytes(path) == before);

        format.Create(path, second, {}, replace);
        const auto table = format.Open(path, {});
        ASSERT_EQ(table->FieldDefs().size(), 1u);
        EXPECT_EQ(table->FieldDefs()[0].Name, "Name");
    }
}

// Stopped at any write or right after any rename, a create leaves no table or a whole one with
// the indexes asked for, once its folder is opened; and the name takes a new table.
TEST(CreateTableTest, AKilledCreateLeavesNoTableOrAWholeOne) {
    struct TCase {
        const char* File;
        std::vector<TIndexDef> Indexes;
    };
    const std::vector<TFieldDef> fields = {Field("Id", TFieldType::ftInteger), Field("Name", TFieldType::ftString, 20),
                                           Field("Note", TFieldType::ftMemo, 10)};
    const TCase cases[] = {
        {"t.db", {kKeyOnId[0], {"ByName", "Name", {}, "", ""}}},
        {"t.dbf", {{"BYNAME", "Name", {}, "", ""}}},
    };
    const auto check = [](const TTableFormat& format, const std::string& path, size_t indexes) {
        EXPECT_EQ(format.Open(path, {})->IndexDefs().size(), indexes);
        EXPECT_EQ(format.Check(path, {}), std::vector<std::string>{});
    };
    for (const TCase& c : cases) {
        const TTableFormat& format = *FindTableFormat(fs::path(c.File).extension().string());
        for (const TFileOp op : {TFileOp::Write, TFileOp::Rename}) {
            int64_t count = 0;
            size_t indexes = 0;
            {
                TFolder folder;
                TFileFaults::Clear();
                format.Create(folder.File(c.File), fields, c.Indexes, {});
                count = TFileFaults::Counted(op);
                indexes = format.Open(folder.File(c.File), {})->IndexDefs().size();
            }
            ASSERT_GT(count, 0);
            for (int64_t n = 1; n <= count; ++n) {
                SCOPED_TRACE(std::string(c.File) + (op == TFileOp::Write ? ": killed at write " : ": killed after rename ") +
                             std::to_string(n) + " of " + std::to_string(count));
                TFolder folder;
                const std::string path = folder.File(c.File);
                const TFileFault fault = op == TFileOp::Write ? KillAtWriteAfter(n - 1) : test::KillAfterRename(n);
                EXPECT_EQ(test::RunUnderFault(fault, [&] { format.Create(path, fields, c.Indexes, {}); }), TFileFaults::kKilledStatus);
                RecoverFolderSwaps(folder.File(""));
                if (!fs::exists(path)) format.Create(path, fields, c.Indexes, {});
                check(format, path, indexes);
            }
        }
    }
}

}  // namespace
}  // namespace korvex
