// Table text inside SQL: each table's own code page, both ways, on real Paradox and dBASE files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "SqlTestFolder.h"
#include "engine/EngineError.h"
#include "engine/dbase/DBaseFormat.h"
#include "engine/paradox/ParadoxFormat.h"
#include "engine/sql/SqlUnicode.h"

namespace korvex::test {
namespace {

namespace fs = std::filesystem;

// A temporary folder of real table files, removed with everything in it.
class TRealFolder {
public:
    TRealFolder() {
        static std::atomic<int> counter{0};
        m_dir = fs::temp_directory_path() / ("korvex_sqlcp_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    ~TRealFolder() {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    std::unique_ptr<TSqlConnection> Connect() const {
        return std::make_unique<TSqlConnection>(TSqlTableResolver(m_dir.string(), {ParadoxTableFormat(), DBaseTableFormat()}));
    }

private:
    fs::path m_dir;
};

TEST(SqlCodePage, FixtureTextReadsInItsOwnCodePage) {
    TRealFolder folder;
    fs::copy_file(std::string(KORVEX_FIXTURES_DIR) + "/infused-dbf/cp1251.dbf", folder.Path("cp1251.dbf"));
    fs::permissions(folder.Path("cp1251.dbf"), fs::perms::owner_write, fs::perm_options::add);
    auto conn = folder.Connect();
    // Expected texts as python3-dbfread reads the file with its cp1251 language driver.
    const struct { const char* Sql; const char* Rows; } cases[] = {
        {"select NAME from cp1251 where RN in (2, 3) order by RN", "больничное\nНИИ"},
        {"select RN from cp1251 where upper(NAME) = 'БОЛЬНИЧНОЕ'", "2"},
        {"select RN from cp1251 where NAME = 'ниИ' collate nocase", "3"},
        {"select length(NAME) from cp1251 where RN = 1", "27"},
    };
    for (const auto& c : cases) EXPECT_EQ(QueryText(*conn, c.Sql), c.Rows) << c.Sql;
}

struct TRoundTrip {
    const char* File;
    int CodePage;
    const char* Stored;       // "Čeština" in the code page
    const char* StoredUpper;  // "ČEŠTINA"
};

// Text written through INSERT and UPDATE lands as the code page's bytes and reads back as it was.
TEST(SqlCodePage, InsertAndUpdateWriteTheTablesCodePage) {
    const TRoundTrip cases[] = {
        {"czech.db", 852, "\xAC" "e\xE7tina", "\xAC" "E\xE6TINA"},
        {"czech.dbf", 1250, "\xC8" "e\x9Atina", "\xC8" "E\x8ATINA"},
        {"latin.db", 1250, "\xC8" "e\x9Atina", "\xC8" "E\x8ATINA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        TRealFolder folder;
        const TTableFormat format = std::string(c.File).ends_with(".dbf") ? DBaseTableFormat() : ParadoxTableFormat();
        TCreateTableOptions options;
        options.CodePage = c.CodePage;
        format.Create(folder.Path(c.File), {Field("ID", TFieldType::ftInteger), Field("NAME", TFieldType::ftString, 20)}, {},
                      options);
        {
            auto conn = folder.Connect();
            const std::string table = std::string("\"") + c.File + "\"";
            conn->Execute("insert into " + table + " values (1, 'Čeština'), (2, 'Čeština')");
            conn->Execute("update " + table + " set NAME = upper(NAME) where ID = 2");
            EXPECT_EQ(QueryText(*conn, "select NAME from " + table + " where NAME like 'Č%' order by ID"), "Čeština\nČEŠTINA");
            EXPECT_EQ(QueryText(*conn, "select count(*) from " + table + " where lower(NAME) = 'čeština'"), "2");
        }
        auto driver = format.Open(folder.Path(c.File), {});
        EXPECT_EQ(driver->CursorProps().CodePage, c.CodePage);
        TRecord r;
        driver->ReadRecord(0, r);
        EXPECT_EQ(r.at(1).AsBytes(), c.Stored);
        driver->ReadRecord(1, r);
        EXPECT_EQ(r.at(1).AsBytes(), c.StoredUpper);
    }
}

TEST(SqlCodePage, CharacterTheCodePageLacksStopsTheStatement) {
    TRealFolder folder;
    TCreateTableOptions options;
    options.CodePage = 852;  // a level 5 table (Long integer field) keeps its code page in the header
    ParadoxTableFormat().Create(folder.Path("t.db"), {Field("ID", TFieldType::ftInteger), Field("NAME", TFieldType::ftString, 20)},
                                {}, options);
    auto conn = folder.Connect();
    const std::string sql = "insert into t values (1, '€uro')";
    EXPECT_EQ(ExpectSqlError([&] { conn->Execute(sql); }, sql, "code page 852 cannot hold"), kErrValueOutOfRange);
    EXPECT_EQ(QueryText(*conn, "select count(*) from t"), "0") << QueryText(*conn, "select hex(NAME) from t");
}

TEST(SqlCodePage, ConversionsTable) {
    const struct { int CodePage; const char* Bytes; const char* Utf8; } cases[] = {
        {1250, "\x8A\x9E", "Šž"},
        {852, "\xE6\xA7", "Šž"},
        {1252, "caf\xE9", "café"},
        {1251, "\xCD\xC8\xC8", "НИИ"},
        {0, "\x8A", "Š"},        // no code page: the program's (1250)
        {1, "plain", "plain"},   // unknown code page: the program's, ASCII as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TableTextToUtf8(c.Bytes, c.CodePage), c.Utf8) << c.CodePage;
        EXPECT_EQ(Utf8ToTableText(c.Utf8, c.CodePage), c.Bytes) << c.CodePage;
    }
    EXPECT_EQ(TableTextToUtf8("\x81", 1250), "\xEF\xBF\xBD");  // undefined in 1250
    EXPECT_EQ(Utf8ToTableTextLossy("a€b", 852), "a?b");
    EXPECT_THROW(Utf8ToTableText("€", 852), EDBEngineError);
}

}  // namespace
}  // namespace korvex::test
