// A temporary folder with the test tables the SQL tests query: orders.db (Paradox, keyed on
// ORDERNO, index ByCust), CUSTOMER.DBF (dBASE) and items.db, plus helpers that run a
// statement and show its rows as text.
#pragma once

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <string>

#include "SqlTestTables.h"
#include "engine/sql/SqlConnection.h"
#include "support/TempDir.h"

namespace korvex::test {

class TSqlTestFolder {
public:
    TSqlTestFolder();
    ~TSqlTestFolder();

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    const std::string& Dir() const { return m_dirText; }
    TSqlTableResolver Resolver() const;
    std::unique_ptr<TSqlConnection> Connect() const;

    std::shared_ptr<TTestTableData> Orders, Customers;

private:
    TTempDir m_temp;
    std::filesystem::path m_dir = m_temp.Path();
    std::string m_dirText;
};

// A temporary folder for real Paradox and dBASE files, removed with everything in it.
class TSqlRealFolder {
public:
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    // A connection over the folder with the Paradox and dBASE formats.
    std::unique_ptr<TSqlConnection> Connect() const;

private:
    TTempDir m_temp;
    std::filesystem::path m_dir = m_temp.Path();
};

// The error `run` raises must mention `message` and the statement; answers its code.
uint16_t ExpectSqlError(const std::function<void()>& run, const std::string& sql, const std::string& message);

// Rows joined by "\n", values by "|"; NULL for nulls, blobs as their length.
std::string QueryText(TSqlConnection& c, const std::string& sql);

// A test with the folder and a connection to it.
class TSqlFolderTest : public ::testing::Test {
protected:
    TSqlTestFolder folder;
    std::unique_ptr<TSqlConnection> conn = folder.Connect();
};

}  // namespace korvex::test
