#include "engine/sql/SqlLiveCheck.h"

#include "engine/sql/SqlTokenizer.h"

namespace korvex {

namespace {

bool Refuses(const TSqlToken& t) {
    static const char* const kWords[] = {"DISTINCT", "GROUP",     "HAVING", "UNION", "EXCEPT", "INTERSECT", "JOIN",
                                         "COUNT",    "SUM",       "AVG",    "MIN",   "MAX",    "TOTAL",
                                         "GROUP_CONCAT", "WINDOW", "OVER",  "ALL"};
    for (const char* w : kWords)
        if (t.IsWord(w)) return true;
    return false;
}

}  // namespace

bool CanBeLive(const std::string& sql) {
    const TSqlTokens t = TokenizeSql(sql);
    const size_t first = NextSignificant(t, 0);
    if (first == std::string::npos || !t[first].IsWord("SELECT")) return false;
    int depth = 0;
    bool inFrom = false;
    for (size_t i = first + 1; i < t.size(); ++i) {
        if (t[i].IsSymbol("(")) ++depth;
        if (t[i].IsSymbol(")")) --depth;
        if (depth > 0 || !t[i].Significant()) continue;
        if (Refuses(t[i])) return false;
        if (t[i].IsWord("FROM")) inFrom = true;
        if (t[i].IsWord("WHERE") || t[i].IsWord("ORDER") || t[i].IsWord("LIMIT")) inFrom = false;
        if (inFrom && t[i].IsSymbol(",")) return false;
    }
    return true;
}

std::string WithRowid(const std::string& sql) {
    TSqlTokens t = TokenizeSql(sql);
    const size_t first = NextSignificant(t, 0);
    t[first].Text += " _rowid_,";
    return JoinTokens(t);
}

}  // namespace korvex
