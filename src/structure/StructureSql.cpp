#include "structure/StructureSql.h"

#include <cstdio>

#include "foundation/Errors.h"
#include "structure/DefinitionLines.h"
#include "structure/FieldTypeLetters.h"
#include "structure/StructerTables.h"

namespace korvex {

namespace {

// By TFieldType ordinal; nullptr: no SQL type.
const char* SqlTypeText(TFieldType type) {
    switch (type) {
        case TFieldType::ftString: case TFieldType::ftFixedChar: return "CHAR (%d)";
        case TFieldType::ftSmallint: return "SMALLINT";
        case TFieldType::ftInteger: return "INTEGER";
        case TFieldType::ftBoolean: return "BOOLEAN";
        case TFieldType::ftFloat: return "FLOAT (%d)";
        case TFieldType::ftCurrency: case TFieldType::ftBCD: return "MONEY";
        case TFieldType::ftDate: return "DATE";
        case TFieldType::ftTime: return "TIME";
        case TFieldType::ftDateTime: return "TIMESTAMP";
        case TFieldType::ftBytes: return "BYTES (%d)";
        case TFieldType::ftAutoInc: return "AUTOINC";
        case TFieldType::ftBlob: return "BLOB (%d,2)";
        case TFieldType::ftMemo: return "BLOB (%d,1)";
        case TFieldType::ftGraphic: return "BLOB (%d,5)";
        case TFieldType::ftFmtMemo: return "BLOB (%d,3)";
        case TFieldType::ftParadoxOle: case TFieldType::ftDBaseOle: return "BLOB (%d,4)";
        default: return nullptr;
    }
}

std::string Text(TDataSet& d, const char* field) { return d.FieldByName(field).AsString(); }

}  // namespace

std::string SqlColumnType(TFieldType type, int size) {
    const char* text = SqlTypeText(type);
    if (!text) throw Exception("This type of field (" + FieldTypeName(type) + ") is not supported!");
    std::string out(text);
    if (const size_t at = out.find("%d"); at != std::string::npos) out.replace(at, 2, std::to_string(size));
    return out;
}

std::string FieldSqlColumn(TStructerTables& tables) {
    TDataSet& s = tables.Structure();
    const auto type = static_cast<TFieldType>(s.FieldByName("Typ").AsInteger());
    return "  " + Text(s, "Name") + " " + SqlColumnType(type, static_cast<int>(s.FieldByName("Size").AsInteger()));
}

std::string IndexSqlStatement(TStructerTables& tables, const std::string& tableName) {
    TDataSet& x = tables.Indexes();
    std::string sql = std::string("CREATE ") + (x.FieldByName("Unique").AsBoolean() ? "UNIQUE " : "") +
                      (x.FieldByName("Desc").AsBoolean() ? "DESC " : "ASC ") + "INDEX " + Text(x, "Name") + " ON " +
                      tableName + " (";
    std::string rest = Text(x, "Fields");
    while (!rest.empty()) {
        const size_t cut = rest.find_first_of(";,");
        sql += rest.substr(0, cut) + ",";
        rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
    }
    if (!sql.empty() && sql.back() == ',') sql.pop_back();
    return sql + ")";
}

std::string BuildCreateSql(TStructerTables& tables, const std::string& tableName) {
    TMemTable& s = tables.Structure();
    s.CheckBrowseMode();
    std::string sql = "CREATE TABLE " + tableName + " (\r\n";
    std::vector<std::string> keys;
    bool keyRun = true;
    const TBookmark current = s.GetBookmark();
    for (s.First(); !s.Eof(); s.Next()) {
        sql += FieldSqlColumn(tables) + ", \r\n";
        keyRun = keyRun && s.FieldByName("Key").AsBoolean();
        if (keyRun) keys.push_back(Text(s, "Name"));
    }
    if (!current.empty() && s.BookmarkValid(current)) s.GotoBookmark(current);
    if (!keys.empty()) {
        std::string joined;
        for (const std::string& k : keys) joined += (joined.empty() ? "" : ", ") + k;
        sql += "\r\n  PRIMARY KEY (" + joined + ")\r\n";
    } else if (sql.size() >= 4 && sql.compare(sql.size() - 4, 4, ", \r\n") == 0) {
        sql.erase(sql.size() - 4);
    }
    sql += ")\r\n";
    TMemTable& x = tables.Indexes();
    if (!x.Active()) return sql;
    x.CheckBrowseMode();
    const TBookmark currentIndex = x.GetBookmark();
    for (x.First(); !x.Eof();) {
        if (Text(x, "Name").empty() && Text(x, "Fields").empty()) x.Delete();
        else x.Next();
    }
    if (x.IsEmpty()) return sql;
    sql.erase(sql.size() - 2);
    for (x.First(); !x.Eof(); x.Next()) sql += ";\r\n" + IndexSqlStatement(tables, tableName);
    if (!currentIndex.empty() && x.BookmarkValid(currentIndex)) x.GotoBookmark(currentIndex);
    return sql;
}

std::vector<std::string> SplitSqlScript(const std::string& script) {
    std::vector<std::string> statements;
    std::string current;
    char quote = 0;
    for (const char c : script) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            if (const std::string_view t = TrimBlanks(current); !t.empty()) statements.emplace_back(t);
            current.clear();
            continue;
        }
        current += c;
    }
    if (const std::string_view t = TrimBlanks(current); !t.empty()) statements.emplace_back(t);
    return statements;
}

}  // namespace korvex
