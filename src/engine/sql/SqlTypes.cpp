#include "engine/sql/SqlTypes.h"

#include <cstdlib>
#include <vector>

namespace korvex {

namespace {

using FT = TFieldType;

// Blob kinds by the second number of BLOB(n,k).
const FT kBlobKinds[] = {FT::ftMemo, FT::ftBlob, FT::ftFmtMemo, FT::ftParadoxOle, FT::ftGraphic};

std::string WithSize(const char* name, int a) { return std::string(name) + "(" + std::to_string(a) + ")"; }
std::string WithSize(const char* name, int a, int b) {
    return std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + ")";
}

int BlobKindNumber(FT type) {
    if (type == FT::ftDBaseOle) return 4;
    if (type == FT::ftTypedBinary) return 2;
    for (int k = 0; k < 5; ++k)
        if (kBlobKinds[k] == type) return k + 1;
    return 0;
}

}  // namespace

std::string SqlTypeText(const TFieldDef& def) {
    switch (def.DataType) {
        case FT::ftString: case FT::ftFixedChar: case FT::ftWideString: return WithSize("CHAR", def.Size);
        case FT::ftSmallint: return "SMALLINT";
        case FT::ftInteger: return "INTEGER";
        case FT::ftWord: return "WORD";
        case FT::ftLargeint: return "LARGEINT";
        case FT::ftAutoInc: return "AUTOINC";
        case FT::ftBoolean: return "BOOLEAN";
        case FT::ftFloat: return def.Precision > 0 ? WithSize("FLOAT", def.Precision, def.Size) : "FLOAT";
        case FT::ftCurrency: return "MONEY";
        case FT::ftBCD: return WithSize("NUMERIC", def.Precision, def.Size);
        case FT::ftDate: return "DATE";
        case FT::ftTime: return "TIME";
        case FT::ftDateTime: return "TIMESTAMP";
        case FT::ftBytes: return WithSize("BYTES", def.Size);
        case FT::ftVarBytes: return WithSize("VARBYTES", def.Size);
        default: break;
    }
    const int blob = BlobKindNumber(def.DataType);
    return blob ? WithSize("BLOB", def.Size, blob) : "";
}

namespace {

struct TTypeName {
    const char* Name;
    FT Type;
    int Numbers;  // how many numbers may follow in brackets
};

const TTypeName kTypeNames[] = {
    {"CHAR", FT::ftString, 1},     {"CHARACTER", FT::ftString, 1}, {"VARCHAR", FT::ftString, 1},
    {"SMALLINT", FT::ftSmallint, 0}, {"INTEGER", FT::ftInteger, 0}, {"INT", FT::ftInteger, 0},
    {"WORD", FT::ftWord, 0},       {"LARGEINT", FT::ftLargeint, 0}, {"BIGINT", FT::ftLargeint, 0},
    {"AUTOINC", FT::ftAutoInc, 0}, {"BOOLEAN", FT::ftBoolean, 0},  {"FLOAT", FT::ftFloat, 2},
    {"MONEY", FT::ftCurrency, 0},  {"NUMERIC", FT::ftBCD, 2},      {"DECIMAL", FT::ftBCD, 2},
    {"DATE", FT::ftDate, 0},       {"TIME", FT::ftTime, 0},        {"TIMESTAMP", FT::ftDateTime, 0},
    {"BYTES", FT::ftBytes, 1},     {"VARBYTES", FT::ftVarBytes, 1}, {"BLOB", FT::ftBlob, 2},
};

// "(n)" or "(n,m)" at `pos`: the numbers read, `pos` moved past the bracket. Empty when none.
std::vector<int> BracketNumbers(const TSqlTokens& t, size_t& pos) {
    size_t i = NextSignificant(t, pos);
    if (i == std::string::npos || !t[i].IsSymbol("(")) return {};
    std::vector<int> numbers;
    for (i = NextSignificant(t, i + 1); i != std::string::npos; i = NextSignificant(t, i + 1)) {
        if (t[i].Kind != TSqlTokenKind::Number) return {};
        numbers.push_back(std::atoi(t[i].Text.c_str()));
        i = NextSignificant(t, i + 1);
        if (i == std::string::npos) return {};
        if (t[i].IsSymbol(")")) {
            pos = i + 1;
            return numbers;
        }
        if (!t[i].IsSymbol(",")) return {};
    }
    return {};
}

void ApplyNumbers(const std::vector<int>& n, TFieldDef& def) {
    if (n.empty()) return;
    switch (def.DataType) {
        case FT::ftFloat: case FT::ftBCD:
            def.Precision = n[0];
            def.Size = n.size() > 1 ? n[1] : 0;
            break;
        case FT::ftBlob:
            def.Size = n[0];
            if (n.size() > 1 && n[1] >= 1 && n[1] <= 5) def.DataType = kBlobKinds[n[1] - 1];
            break;
        default: def.Size = n[0];
    }
}

}  // namespace

bool ParseSqlType(const TSqlTokens& tokens, size_t& pos, TFieldDef& def) {
    const size_t i = NextSignificant(tokens, pos);
    if (i == std::string::npos) return false;
    for (const auto& name : kTypeNames) {
        if (!tokens[i].IsWord(name.Name)) continue;
        def.DataType = name.Type;
        def.Size = 0;
        def.Precision = 0;
        if (def.DataType == FT::ftString) def.Size = 1;
        pos = i + 1;
        if (name.Numbers > 0) {
            const std::vector<int> numbers = BracketNumbers(tokens, pos);
            if (numbers.size() > static_cast<size_t>(name.Numbers)) return false;
            ApplyNumbers(numbers, def);
        }
        return true;
    }
    return false;
}

std::optional<TFieldDef> FieldDefFromSqlType(const std::string& declType) {
    const TSqlTokens tokens = TokenizeSql(declType);
    size_t pos = 0;
    TFieldDef def;
    if (!ParseSqlType(tokens, pos, def) || NextSignificant(tokens, pos) != std::string::npos) return std::nullopt;
    return def;
}

}  // namespace korvex
