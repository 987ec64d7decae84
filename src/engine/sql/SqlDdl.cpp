#include "engine/sql/SqlDdl.h"

#include <type_traits>

#include "engine/EngineError.h"
#include "engine/sql/SqlConnection.h"
#include "engine/sql/SqlDdlParser.h"
#include "engine/sql/SqlStatement.h"
#include "engine/sql/SqlUnicode.h"
#include "foundation/FileUtil.h"

namespace korvex {

namespace {

// Names as the table's code page writes them, joined by ";".
std::string Joined(const std::vector<std::string>& names, int codePage) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ";") + Utf8ToTableText(n, codePage);
    return out;
}

int CodePageOf(const TTableDriver& driver) { return driver.CursorProps().CodePage; }

TSqlTableLocation Existing(TSqlConnection& c, const std::string& table) {
    auto location = c.Catalog().Resolver().Find(table);
    if (!location) throw EDBEngineError(kErrFileNotFound, "Table not found: " + table);
    c.ReleaseTable(location->Path);
    return *location;
}

std::unique_ptr<TTableDriver> OpenExclusive(TSqlConnection& c, const TSqlTableLocation& at) {
    TOpenOptions options = c.Catalog().Resolver().OpenOptions;
    options.Exclusive = true;
    options.ReadOnly = false;
    return at.Format->Open(at.Path, options);
}

void Perform(TSqlConnection& c, const TSqlCreateTable& s) {
    const TSqlTableLocation at = c.Catalog().Resolver().Target(s.Table);
    if (FindFileNoCase(DirName(at.Path), BaseName(at.Path)))
        throw EDBEngineError(kErrInvalidRequest, "Table already exists: " + at.Path);
    // A new table is written in the program's code page, and says so in its header.
    TCreateTableOptions options;
    options.CodePage = SqlTextCodePage(0);
    std::vector<TFieldDef> fields = s.Fields;
    for (auto& f : fields) f.Name = Utf8ToTableText(f.Name, options.CodePage);
    std::vector<TIndexDef> indexes;
    if (!s.Key.empty())
        indexes.push_back({"", Joined(s.Key, options.CodePage), {TIndexOption::ixPrimary, TIndexOption::ixUnique}, "", ""});
    at.Format->Create(at.Path, fields, indexes, options);
}

void Perform(TSqlConnection& c, const TSqlCreateIndex& s) {
    const auto driver = OpenExclusive(c, Existing(c, s.Table));
    TIndexDef def = s.Index;
    def.Name = Utf8ToTableText(def.Name, CodePageOf(*driver));
    def.Fields = Joined({def.Fields}, CodePageOf(*driver));
    driver->AddIndex(def);
}

void Perform(TSqlConnection& c, const TSqlDropTable& s) {
    const TSqlTableLocation at = Existing(c, s.Table);
    at.Format->Delete(at.Path);
}

void Perform(TSqlConnection& c, const TSqlDropIndex& s) {
    const auto driver = OpenExclusive(c, Existing(c, s.Table));
    driver->DeleteIndex(Utf8ToTableText(s.Index, CodePageOf(*driver)));
}

TSqlAlterHandler& AlterHandler() {
    static TSqlAlterHandler handler;
    return handler;
}

void Perform(TSqlConnection& c, const TSqlAlterTable& s) {
    if (!AlterHandler())
        throw EDBEngineError(kErrNotSupported, "ALTER TABLE needs the restructure engine, which is not part of this program");
    const TSqlTableLocation at = Existing(c, s.Table);
    TOpenOptions options = c.Catalog().Resolver().OpenOptions;
    options.ReadOnly = true;
    const int codePage = CodePageOf(*at.Format->Open(at.Path, options));
    TSqlAlterRequest request{at.Path, at.Format, s.Add, {}};
    for (auto& f : request.Add) f.Name = Utf8ToTableText(f.Name, codePage);
    for (const auto& name : s.Drop) request.Drop.push_back(Utf8ToTableText(name, codePage));
    AlterHandler()(request);
}

}  // namespace

void SetSqlAlterHandler(TSqlAlterHandler handler) { AlterHandler() = std::move(handler); }

void PerformDdl(const std::string& sql, TSqlConnection& connection) {
    const TSqlDdlStatement statement = ParseDdl(sql);
    try {
        std::visit([&](const auto& s) { Perform(connection, s); }, statement);
    } catch (const EDBEngineError& e) {
        throw WithStatement(e, sql);
    }
}

}  // namespace korvex
