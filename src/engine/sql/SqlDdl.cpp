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

// New tables get the driver's default code page; names are written in it.
constexpr int kNewTableCodePage = 0;

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ";") + Utf8ToTableText(n, kNewTableCodePage);
    return out;
}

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
    std::vector<TFieldDef> fields = s.Fields;
    for (auto& f : fields) f.Name = Utf8ToTableText(f.Name, kNewTableCodePage);
    std::vector<TIndexDef> indexes;
    if (!s.Key.empty())
        indexes.push_back({"", Joined(s.Key), {TIndexOption::ixPrimary, TIndexOption::ixUnique}, "", ""});
    at.Format->Create(at.Path, fields, indexes, TCreateTableOptions{});
}

void Perform(TSqlConnection& c, const TSqlCreateIndex& s) {
    TIndexDef def = s.Index;
    def.Name = Utf8ToTableText(def.Name, kNewTableCodePage);
    def.Fields = Joined({def.Fields});
    OpenExclusive(c, Existing(c, s.Table))->AddIndex(def);
}

void Perform(TSqlConnection& c, const TSqlDropTable& s) {
    const TSqlTableLocation at = Existing(c, s.Table);
    at.Format->Delete(at.Path);
}

void Perform(TSqlConnection& c, const TSqlDropIndex& s) {
    OpenExclusive(c, Existing(c, s.Table))->DeleteIndex(Utf8ToTableText(s.Index, kNewTableCodePage));
}

void Perform(TSqlConnection&, const TSqlAlterTable& s) {
    throw EDBEngineError(kErrNotSupported, "ALTER TABLE is not available yet for " + s.Table +
                                               ": change the structure with Restructure instead");
}

}  // namespace

void PerformDdl(const std::string& sql, TSqlConnection& connection) {
    const TSqlDdlStatement statement = ParseDdl(sql);
    try {
        std::visit([&](const auto& s) { Perform(connection, s); }, statement);
    } catch (const EDBEngineError& e) {
        throw WithStatement(e, sql);
    }
}

}  // namespace korvex
