#include "SqlTestFolder.h"

#include <sqlite3.h>

#include "engine/DateUtil.h"
#include "engine/dbase/DBaseFormat.h"
#include "engine/paradox/ParadoxFormat.h"

namespace korvex::test {

namespace fs = std::filesystem;
using FT = TFieldType;

TSqlTestFolder::TSqlTestFolder() {
    fs::create_directories(m_dir / "shop");
    m_dirText = m_dir.string();
    Orders = MakeTestTable(Path("orders.db"),
                           {Field("ORDERNO", FT::ftInteger), Field("CUSTNO", FT::ftInteger), Field("SALEDATE", FT::ftDate),
                            Field("AMOUNT", FT::ftFloat), Field("PAID", FT::ftBoolean), Field("NOTE", FT::ftString, 20),
                            Field("SHIPPED", FT::ftDateTime), Field("TOTAL", FT::ftBCD, 2, 10)},
                           {{"", "ORDERNO", {TIndexOption::ixPrimary, TIndexOption::ixUnique}, "", ""},
                            {"ByCust", "CUSTNO", {}, "", ""},
                            {"BySaleDate", "SALEDATE", {}, "", ""}},
                           {{TValue::Integer(1), TValue::Integer(10), TValue::Date(DaysFromCivil(2024, 1, 15)),
                             TValue::Float(100.5), TValue::Boolean(true), TValue::Text("caf\xE9"),
                             TValue::DateTime(DaysFromCivil(2024, 1, 16) * kMsecsPerDay + 8 * 3600000),
                             TValue::Decimal("12.50")},
                            {TValue::Integer(2), TValue::Integer(20), TValue::Date(DaysFromCivil(2024, 3, 1)),
                             TValue::Float(20), TValue::Boolean(false), TValue::Text("rush"), TValue(), TValue::Decimal("3.10")},
                            {TValue::Integer(3), TValue::Integer(10), TValue::Date(DaysFromCivil(2024, 3, 1)),
                             TValue::Float(7.25), TValue::Boolean(true), TValue(), TValue(), TValue()}});
    Customers = MakeTestTable(Path("CUSTOMER.DBF"),
                              {Field("CUSTNO", FT::ftInteger), Field("NAME", FT::ftString, 30), Field("CITY", FT::ftString, 20)},
                              {{"CUSTNO", "CUSTNO", {}, "", ""}},
                              {{TValue::Integer(10), TValue::Text("Novak"), TValue::Text("Brno")},
                               {TValue::Integer(20), TValue::Text("Svoboda"), TValue::Text("Praha")}});
    MakeTestTable(Path("shop/items.db"), {Field("ITEM", FT::ftString, 10)}, {},
                  {{TValue::Text("pen")}, {TValue::Text("ink")}});
}

TSqlTestFolder::~TSqlTestFolder() {
    for (auto it = TestTables().begin(); it != TestTables().end();)
        it = it->first.rfind(m_dirText, 0) == 0 ? TestTables().erase(it) : std::next(it);
}

TSqlTableResolver TSqlTestFolder::Resolver() const {
    const std::string shop = (m_dir / "shop").string();
    return TSqlTableResolver(m_dirText, TestFormats(), [shop](const std::string& alias) -> std::optional<std::string> {
        if (alias == "SHOP" || alias == "shop") return shop;
        return std::nullopt;
    });
}

std::unique_ptr<TSqlConnection> TSqlTestFolder::Connect() const { return std::make_unique<TSqlConnection>(Resolver()); }

std::unique_ptr<TSqlConnection> TSqlRealFolder::Connect() const {
    return std::make_unique<TSqlConnection>(TSqlTableResolver(m_dir.string(), {ParadoxTableFormat(), DBaseTableFormat()}));
}

uint16_t ExpectSqlError(const std::function<void()>& run, const std::string& sql, const std::string& message) {
    try {
        run();
    } catch (const EDBEngineError& e) {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(sql), std::string::npos) << e.what();
        return e.ErrorCode();
    }
    ADD_FAILURE() << "no error for " << sql;
    return 0;
}

std::string QueryText(TSqlConnection& c, const std::string& sql) {
    TSqlStatement stmt = c.Prepare(sql);
    std::string out;
    while (stmt.Step()) {
        if (!out.empty()) out += "\n";
        for (int i = 0; i < stmt.ColumnCount(); ++i) {
            if (i) out += "|";
            sqlite3_stmt* s = stmt.Handle();
            switch (sqlite3_column_type(s, i)) {
                case SQLITE_NULL: out += "NULL"; break;
                case SQLITE_BLOB: out += "blob" + std::to_string(sqlite3_column_bytes(s, i)); break;
                default: out += reinterpret_cast<const char*>(sqlite3_column_text(s, i));
            }
        }
    }
    return out;
}

}  // namespace korvex::test
