#include "engine/sql/SqlDdlParser.h"

#include "engine/EngineError.h"
#include "engine/sql/SqlStatement.h"
#include "engine/sql/SqlTokenizer.h"
#include "engine/sql/SqlTypes.h"

namespace korvex {

namespace {

// Walks the significant tokens of one statement.
class TDdlReader {
public:
    explicit TDdlReader(const std::string& sql) : m_sql(sql) {
        for (auto& t : TokenizeSql(sql))
            if (t.Significant()) m_tokens.push_back(std::move(t));
        while (!m_tokens.empty() && m_tokens.back().IsSymbol(";")) m_tokens.pop_back();
    }

    bool AtEnd() const { return m_pos >= m_tokens.size(); }
    const TSqlToken* Peek(size_t ahead = 0) const {
        return m_pos + ahead < m_tokens.size() ? &m_tokens[m_pos + ahead] : nullptr;
    }
    bool TakeWord(const char* word) {
        if (!Peek() || !Peek()->IsWord(word)) return false;
        ++m_pos;
        return true;
    }
    bool TakeSymbol(const char* symbol) {
        if (!Peek() || !Peek()->IsSymbol(symbol)) return false;
        ++m_pos;
        return true;
    }
    void ExpectWord(const char* word) {
        if (!TakeWord(word)) Fail(word);
    }
    void ExpectSymbol(const char* symbol) {
        if (!TakeSymbol(symbol)) Fail(std::string("\"") + symbol + "\"");
    }
    void ExpectEnd() {
        if (!AtEnd()) Fail("the end of the statement");
    }

    // A field or index name: a word or a quoted name.
    std::string Name(const char* what) {
        const TSqlToken* t = Peek();
        if (!t || (t->Kind != TSqlTokenKind::Word && t->Kind != TSqlTokenKind::QuotedName)) Fail(what);
        ++m_pos;
        return t->Kind == TSqlTokenKind::Word ? t->Text : Unquote(t->Text);
    }

    // A table name: "quoted", word, word.db, :ALIAS:word[.dbf].
    std::string TableName() {
        std::string name;
        if (TakeSymbol(":")) {
            name = ":" + Name("an alias");
            ExpectSymbol(":");
            name += ":";
        }
        const bool quoted = Peek() && Peek()->Kind == TSqlTokenKind::QuotedName;
        name += Name("a table name");
        if (!quoted && Peek() && Peek()->IsSymbol(".") && Peek(1) && (Peek(1)->IsWord("DB") || Peek(1)->IsWord("DBF"))) {
            name += "." + Peek(1)->Text;
            m_pos += 2;
        }
        return name;
    }

    TFieldDef Type(const std::string& field) {
        TFieldDef def;
        def.Name = field;
        TSqlTokens rest(m_tokens.begin() + static_cast<long>(m_pos), m_tokens.end());
        size_t used = 0;
        if (!ParseSqlType(rest, used, def)) Fail("a field type for " + field);
        m_pos += used;
        return def;
    }

    [[noreturn]] void Fail(const std::string& expected) const {
        const std::string found = AtEnd() ? "the end" : "\"" + m_tokens[m_pos].Text + "\"";
        throw EDBEngineError(kErrSqlStatement, "Expected " + expected + " but found " + found + "\n\n" + m_sql);
    }

private:
    const std::string& m_sql;
    TSqlTokens m_tokens;
    size_t m_pos = 0;
};

std::vector<std::string> NameList(TDdlReader& r) {
    std::vector<std::string> names;
    r.ExpectSymbol("(");
    do names.push_back(r.Name("a field name"));
    while (r.TakeSymbol(","));
    r.ExpectSymbol(")");
    return names;
}

// "name TYPE [NOT NULL] [PRIMARY KEY]"; a column key is added to `key`.
TFieldDef ColumnDef(TDdlReader& r, std::vector<std::string>& key) {
    TFieldDef def = r.Type(r.Name("a field name"));
    for (;;) {
        if (r.TakeWord("NOT")) {
            r.ExpectWord("NULL");
            def.Required = true;
        } else if (r.TakeWord("PRIMARY")) {
            r.ExpectWord("KEY");
            key.push_back(def.Name);
        } else {
            return def;
        }
    }
}

TSqlCreateTable CreateTable(TDdlReader& r) {
    TSqlCreateTable s;
    s.Table = r.TableName();
    r.ExpectSymbol("(");
    do {
        if (r.TakeWord("PRIMARY")) {
            r.ExpectWord("KEY");
            s.Key = NameList(r);
        } else {
            s.Fields.push_back(ColumnDef(r, s.Key));
            s.Fields.back().FieldNo = static_cast<int>(s.Fields.size());
        }
    } while (r.TakeSymbol(","));
    r.ExpectSymbol(")");
    r.ExpectEnd();
    return s;
}

TSqlCreateIndex CreateIndex(TDdlReader& r, TIndexOptions options) {
    for (;;) {
        if (r.TakeWord("UNIQUE")) options.Include(TIndexOption::ixUnique);
        else if (r.TakeWord("DESC")) options.Include(TIndexOption::ixDescending);
        else if (r.TakeWord("ASC")) options.Exclude(TIndexOption::ixDescending);
        else break;
    }
    r.ExpectWord("INDEX");
    TSqlCreateIndex s;
    s.Index.Name = r.Name("an index name");
    s.Index.Options = options;
    r.ExpectWord("ON");
    s.Table = r.TableName();
    for (const auto& f : NameList(r)) s.Index.Fields += (s.Index.Fields.empty() ? "" : ";") + f;
    r.ExpectEnd();
    return s;
}

TSqlDropIndex DropIndex(TDdlReader& r) {
    TSqlDropIndex s;
    s.Table = r.TableName();
    r.ExpectSymbol(".");
    const bool quoted = r.Peek() && r.Peek()->Kind == TSqlTokenKind::QuotedName;
    s.Index = r.Name("an index name");
    if (!quoted && (s.Index == "PRIMARY" || s.Index == "primary" || s.Index == "Primary")) s.Index.clear();
    r.ExpectEnd();
    return s;
}

TSqlAlterTable AlterTable(TDdlReader& r) {
    TSqlAlterTable s;
    s.Table = r.TableName();
    std::vector<std::string> key;
    do {
        if (r.TakeWord("ADD")) {
            r.TakeWord("COLUMN");
            s.Add.push_back(ColumnDef(r, key));
        } else if (r.TakeWord("DROP")) {
            r.TakeWord("COLUMN");
            s.Drop.push_back(r.Name("a field name"));
        } else {
            r.Fail("ADD or DROP");
        }
    } while (r.TakeSymbol(","));
    r.ExpectEnd();
    return s;
}

}  // namespace

TSqlDdlStatement ParseDdl(const std::string& sql) {
    TDdlReader r(sql);
    if (r.TakeWord("CREATE")) {
        if (r.TakeWord("TABLE")) return CreateTable(r);
        return CreateIndex(r, {});
    }
    if (r.TakeWord("DROP")) {
        if (r.TakeWord("TABLE")) {
            TSqlDropTable s{r.TableName()};
            r.ExpectEnd();
            return s;
        }
        r.ExpectWord("INDEX");
        return DropIndex(r);
    }
    r.ExpectWord("ALTER");
    r.ExpectWord("TABLE");
    return AlterTable(r);
}

}  // namespace korvex
