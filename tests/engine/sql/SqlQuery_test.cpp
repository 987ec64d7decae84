#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

#include "SqlTestFolder.h"
#include "foundation/FileFaults.h"
#include "foundation/FileSwap.h"
#include "support/FaultRun.h"

namespace korvex::test {
namespace {

struct TQueryCase {
    const char* Sql;
    const char* Rows;
};

using SqlQuery = TSqlFolderTest;

TEST_F(SqlQuery, ReturnsRowsAsTableUsersWriteThem) {
    const TQueryCase cases[] = {
        {"select ORDERNO from orders order by ORDERNO", "1\n2\n3"},
        {"select count(*) from \"orders.db\"", "3"},
        {"select count(*) from ORDERS.DB", "3"},
        {"select count(*) from orders.db o where o.PAID", "2"},
        {"select NAME from customer where CUSTNO = 20", "Svoboda"},
        {"select NAME from \"customer.dbf\" where CITY = 'Brno'", "Novak"},
        {"select ITEM from :SHOP:items order by ITEM", "ink\npen"},
        {"select count(*) from \"shop/items.db\"", "2"},
        {"select o.ORDERNO, c.NAME from orders o join customer c on c.CUSTNO = o.CUSTNO order by 1",
         "1|Novak\n2|Svoboda\n3|Novak"},
        {"select c.CITY, sum(o.AMOUNT) from orders o, customer c where c.CUSTNO = o.CUSTNO group by c.CITY order by 1",
         "Brno|107.75\nPraha|20.0"},
        {"select a.ORDERNO, b.ORDERNO from orders a join orders b on a.CUSTNO = b.CUSTNO and a.ORDERNO < b.ORDERNO",
         "1|3"},
    };
    for (const auto& c : cases) EXPECT_EQ(QueryText(*conn, c.Sql), c.Rows) << c.Sql;
}

TEST_F(SqlQuery, ValuesKeepTheirMeaning) {
    const TQueryCase cases[] = {
        {"select SALEDATE, SHIPPED, TOTAL, PAID from orders where ORDERNO = 1",
         "2024-01-15|2024-01-16 08:00:00|12.5|1"},
        {"select ORDERNO from orders where SALEDATE = '3/1/2024' order by 1", "2\n3"},
        {"select ORDERNO from orders where SALEDATE = '01.03.2024' order by 1", "2\n3"},
        {"select ORDERNO from orders where '3/1/2024' = SALEDATE order by 1", "2\n3"},
        {"select ORDERNO from orders where SALEDATE between '1/1/2024' and '1/31/2024'", "1"},
        {"select ORDERNO from orders where SALEDATE in ('1/15/2024', '2024-03-01') order by 1", "1\n2\n3"},
        {"select ORDERNO from orders where SALEDATE < '2024-02-01'", "1"},
        {"select ORDERNO from orders where SHIPPED = '1/16/2024 8:00'", "1"},
        {"select ORDERNO from orders order by SALEDATE desc, ORDERNO", "2\n3\n1"},
        {"select ORDERNO from orders where AMOUNT > 20", "1"},
        {"select upper(NOTE), lower('ÉCOLE') from orders where ORDERNO = 1", "CAFÉ|école"},
        {"select ORDERNO from orders where NOTE = 'CAFÉ' collate nocase", "1"},
        {"select ORDERNO from orders where NOTE like 'R%'", ""},
        {"select typeof(TOTAL), typeof(PAID), typeof(NOTE) from orders where ORDERNO = 2", "real|integer|text"},
    };
    for (const auto& c : cases) EXPECT_EQ(QueryText(*conn, c.Sql), c.Rows) << c.Sql;
}

TEST_F(SqlQuery, LocalSqlFunctionsAreRewritten) {
    const TQueryCase cases[] = {
        {"select SUBSTRING(NAME FROM 2 FOR 3) from customer where CUSTNO = 10", "ova"},
        {"select SUBSTRING(NAME FROM 4) from customer where CUSTNO = 10", "ak"},
        {"select TRIM(LEADING 'N' FROM NAME), TRIM(TRAILING 'a' FROM 'Praha') from customer where CUSTNO = 10",
         "ovak|Prah"},
        {"select TRIM(BOTH ' ' FROM '  x  '), TRIM('  y ') from customer where CUSTNO = 10", "x|y"},
        {"select EXTRACT(YEAR FROM SALEDATE), EXTRACT(MONTH FROM SALEDATE), EXTRACT(HOUR FROM SHIPPED) "
         "from orders where ORDERNO = 1",
         "2024|1|8"},
        {"select CAST('3/1/2024' AS DATE), CAST(ORDERNO AS CHAR(5)) || '-' || NAME from orders, customer "
         "where ORDERNO = 2 and customer.CUSTNO = 20",
         "2024-03-01|2-Svoboda"},
        {"select UPPER(SUBSTRING(NAME FROM 1 FOR 2)) from customer where CUSTNO = 20", "SV"},
    };
    for (const auto& c : cases) EXPECT_EQ(QueryText(*conn, c.Sql), c.Rows) << c.Sql;
}

TEST_F(SqlQuery, PrimaryKeyLookupSeeksInsteadOfScanning) {
    for (int i = 4; i <= 2000; ++i)
        folder.Orders->Rows.emplace_back(folder.Orders->NextId++,
                                         TRecord{TValue::Integer(i), TValue::Integer(i % 7), TValue(), TValue::Float(i),
                                                 TValue(), TValue(), TValue(), TValue()});
    folder.Orders->Reads = 0;
    EXPECT_EQ(QueryText(*conn, "select AMOUNT from orders where ORDERNO = 1500"), "1500.0");
    EXPECT_LE(folder.Orders->Reads, 3);
    EXPECT_GE(folder.Orders->Seeks, 1);
    folder.Orders->Reads = 0;
    EXPECT_EQ(QueryText(*conn, "select count(*) from orders where ORDERNO >= 1990 and ORDERNO < 1995"), "5");
    EXPECT_LE(folder.Orders->Reads, 10);
}

TEST_F(SqlQuery, UniqueKeyLookupStopsAtItsRecord) {
    const struct { const char* Sql; const char* Rows; int64_t Reads; } cases[] = {
        {"select NOTE from orders where ORDERNO = 2", "rush", 1},
        {"select NOTE from orders where ORDERNO = 9", "", 1},    // reads where the key would be
        {"select ORDERNO from orders where CUSTNO = 10 order by 1", "1\n3", 3},  // not unique: reads on
    };
    for (const auto& c : cases) {
        folder.Orders->Reads = 0;
        EXPECT_EQ(QueryText(*conn, c.Sql), c.Rows) << c.Sql;
        EXPECT_LE(folder.Orders->Reads, c.Reads) << c.Sql;
    }
}

struct TErrorCase {
    const char* Sql;
    const char* Message;
};

TEST_F(SqlQuery, ErrorsNameTheProblemAndTheStatement) {
    const TErrorCase cases[] = {
        {"select NOPE from orders", "no such column: NOPE"},
        {"select \"NOPE\" from orders", "no such column: NOPE"},
        {"select * from nothere", "Table not found: nothere"},
        {"select * form orders", "syntax error"},
        {"select 1 from orders; select 2 from orders", "Only one statement"},
        {"select * from :NOALIAS:orders", "Unknown alias: NOALIAS"},
    };
    for (const auto& c : cases) ExpectSqlError([&] { QueryText(*conn, c.Sql); }, c.Sql, c.Message);
}

TEST(SqlResolver, UnknownDatabaseIsAnError) {
    EXPECT_THROW(TSqlTableResolver("/no/such/folder/anywhere", TestFormats()), EDBEngineError);
}

// A folder where a writer died in the middle of a file swap (its table file and memo replaced
// by new ones) has the swap completed when a query opens the folder, before any table is read.
TEST(SqlResolver, OpeningAFolderSettlesAnInterruptedFileSwap) {
    TSqlRealFolder dir;
    const auto put = [&](const char* name, const char* text) { std::ofstream(dir.Path(name), std::ios::binary) << text; };
    put("t.dbf", "old table");
    put("t.dbt", "old memo");
    put("t.dbf.new", "new table");
    put("t.dbt.new", "new memo");
    const int status = RunUnderFault(KillAfterRename(3), [&] {
        TFileSwap swap(dir.Path("t.dbf"));
        swap.Replace(dir.Path("t.dbt.new"), dir.Path("t.dbt"));
        swap.Replace(dir.Path("t.dbf.new"), dir.Path("t.dbf"));
        swap.Run();
    });
    ASSERT_EQ(status, TFileFaults::kKilledStatus);
    ASSERT_TRUE(std::filesystem::exists(dir.Path("t.dbf.swap")));
    TSqlTableResolver resolver(dir.Path(""), TestFormats());
    EXPECT_FALSE(std::filesystem::exists(dir.Path("t.dbf.swap")));
    const auto text = [&](const char* name) {
        std::ifstream in(dir.Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(text("t.dbf"), "new table");
    EXPECT_EQ(text("t.dbt"), "new memo");
}

}  // namespace
}  // namespace korvex::test
